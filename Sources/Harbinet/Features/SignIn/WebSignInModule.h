// Finds and loads the web-engine module of the sign-in window on first use: beside the program
// in a build tree, in ../lib/harbinet when installed. Only those two fixed places are tried.
#pragma once

#include "Features/SignIn/WebSignInView.h"

namespace harbinet::webSignInModule {

// Whether the module is where it is looked for (checked without loading it).
bool isAvailable();

// The module's view maker, or nullptr when this installation has no usable module.
MakeWebSignInView viewMaker();

} // namespace harbinet::webSignInModule
