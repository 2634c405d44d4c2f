// Puts a print job's pages on paper. The application asks the user through the system print
// dialog (printer, PDF file or cancel) as soon as a job is asked for, while its pages are still
// being laid out; tests write a PDF file directly.
//
// The pages are drawn onto the printer on a worker thread (a painter may draw onto a printer on
// any thread, one thread at a time), while the GUI thread goes on answering in a local event
// loop; `print` returns once the job is written or cancelled.
#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace harbinet {

class PrintJob;

class PrintRunner {
public:
    PrintRunner() = default;
    virtual ~PrintRunner() = default;
    PrintRunner(const PrintRunner&) = delete;
    PrintRunner& operator=(const PrintRunner&) = delete;

    // Jobs longer than this many pages are confirmed first and show their progress.
    static constexpr int longJob = 10;
    // Told the pages drawn so far and the pages of the job; false stops the job.
    using Progress = std::function<bool(int done, int total)>;

    // Asks where the next job goes, its sheets in `orientation`; false when the user cancelled.
    // Returns once answered; meanwhile the GUI thread answers its events. GUI thread.
    virtual bool choose(QPageLayout::Orientation orientation) = 0;
    // Prints `job` where `choose` said, one sheet a page, scaled to fit and centred. Returns once
    // the job is handed over or cancelled; reports nothing. GUI thread.
    virtual void print(const PrintJob& job) = 0;

    // Draws the pages onto the printer's sheets, each scaled to fit its printable area, on the
    // calling thread; `progress` is told after each page.
    static void render(const PrintJob& job, QPrinter& printer, const Progress& progress = {});
    // The same on a worker thread, while the calling (GUI) thread runs its events; `progress` is
    // told on the calling thread, every few tens of milliseconds, and stops the job when it
    // answers false.
    static void write(const PrintJob& job, QPrinter& printer, const Progress& progress = {});
};

// Shows the system print dialog and prints when the user accepts it; a long job shows its
// progress, and may be cancelled, while the pages are drawn.
// The printer chosen last is offered again by the next dialog; its orientation is set anew for
// every job.
class DialogPrintRunner final : public PrintRunner {
public:
    DialogPrintRunner();
    ~DialogPrintRunner() override;
    bool choose(QPageLayout::Orientation orientation) override;
    void print(const PrintJob& job) override;

private:
    std::unique_ptr<QPrinter> printer_;
};

// Writes the job to a PDF file without asking (tests and unattended runs).
class PdfPrintRunner final : public PrintRunner {
public:
    explicit PdfPrintRunner(QString path) : path_(std::move(path)) {}
    bool choose(QPageLayout::Orientation orientation) override;
    void print(const PrintJob& job) override;
    int jobs() const { return jobs_; }

private:
    QString path_;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    int jobs_ = 0;
};

} // namespace harbinet
