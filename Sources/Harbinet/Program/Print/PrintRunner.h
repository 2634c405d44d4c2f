// Puts a laid-out page on paper. The application asks the user through the system print
// dialog (printer, PDF file or cancel); tests write a PDF file directly.
#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>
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

    // Jobs longer than this many pages are confirmed first and show their progress.
    static constexpr int longJob = 10;
    // Told the pages drawn so far and the pages of the job, after each page; false stops the job.
    using Progress = std::function<bool(int done, int total)>;

    // Prints `pages` (never shown on screen), one sheet each in `orientation`, scaled to fit and
    // centred. Returns once the job is handed over or cancelled; reports nothing.
    virtual void print(const std::vector<QWidget*>& pages, QPageLayout::Orientation orientation) = 0;

    // Draws the pages onto the printer's sheets, each scaled to fit its printable area.
    static void render(const std::vector<QWidget*>& pages, QPrinter& printer, const Progress& progress = {});
};

// Shows the system print dialog and prints when the user accepts it; a long job shows its
// progress, and may be cancelled, while the pages are drawn.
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
