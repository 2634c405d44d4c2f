// Puts a laid-out page on paper. The application asks the user through the system print
// dialog (printer, PDF file or cancel); tests write a PDF file directly.
#pragma once

#include <QPageLayout>
#include <QString>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace harbinet {

class PrintRunner {
public:
    PrintRunner() = default;
    virtual ~PrintRunner() = default;
    PrintRunner(const PrintRunner&) = delete;
    PrintRunner& operator=(const PrintRunner&) = delete;

    // Prints `pages` (never shown on screen), one sheet each in `orientation`, scaled to fit and
    // centred. Returns once the job is handed over or cancelled; reports nothing.
    virtual void print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) = 0;

    // Draws the pages onto the printer's sheets, each scaled to fit its printable area.
    static void render(const std::vector<QWidget*>& pages, QPrinter& printer);
};

// Shows the system print dialog and prints when the user accepts it.
// The printer chosen last is offered again by the next dialog; its orientation is set anew for
// every job.
class DialogPrintRunner final : public PrintRunner {
public:
    DialogPrintRunner();
    ~DialogPrintRunner() override;
    void print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) override;

private:
    std::unique_ptr<QPrinter> printer_;
};

// Writes the page to a PDF file without asking (tests and unattended runs).
class PdfPrintRunner final : public PrintRunner {
public:
    explicit PdfPrintRunner(QString path) : path_(std::move(path)) {}
    void print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) override;
    int jobs() const { return jobs_; }

private:
    QString path_;
    int jobs_ = 0;
};

} // namespace harbinet
