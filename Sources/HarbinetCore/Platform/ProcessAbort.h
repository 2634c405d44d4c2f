// A one-way switch that ends every child process a runner is waiting on, for application quit.
//
// abort() may be called from any thread, any number of times; once fired it stays fired, and
// every run that watches it (and every later run) kills its child at once. The runner waits on
// the switch's descriptor in the same poll as the child's pipes, so an abort needs no polling.
#pragma once

namespace harbinet {

class ProcessAbort final {
public:
    ProcessAbort();
    ~ProcessAbort();
    ProcessAbort(const ProcessAbort&) = delete;
    ProcessAbort& operator=(const ProcessAbort&) = delete;

    void abort();
    bool aborted() const;
    // Readable once abort() has been called; never read from, so it stays readable.
    int descriptor() const { return readEnd_; }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

} // namespace harbinet
