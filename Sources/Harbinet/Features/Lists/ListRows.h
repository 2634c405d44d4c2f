// A scrolling column of rows, separated by thin lines, as the list windows show them.
//
// Replacing the rows never deletes them on the spot: a row's own button may be the one whose
// click led to the replacement (Dismiss refreshes the due list, Restore re-reads the deleted
// events), so the old rows are hidden and deleted later. A row passed again stays as it is,
// so a list of hundreds that loses one row, or gains some at its end, re-creates nothing.
#pragma once

#include <QScrollArea>
#include <vector>

class QVBoxLayout;

namespace harbinet {

class ListRows final : public QScrollArea {
    Q_OBJECT

public:
    explicit ListRows(QWidget* parent = nullptr);

    // The widget new rows are made in (their parent until `setRows` places them).
    QWidget* canvas() const { return canvas_; }
    void setRows(const std::vector<QWidget*>& rows);
    const std::vector<QWidget*>& rows() const { return rows_; }

private:
    QWidget* makeSeparator();
    // When `rows` is the shown list with some rows left out (in the same order): takes those
    // rows and their separators out, and true; else false, changing nothing.
    bool removeRowsNotIn(const std::vector<QWidget*>& rows);
    // When `rows` is the shown list with rows added at its end: places those rows, and true;
    // else false, changing nothing.
    bool appendRowsAfter(const std::vector<QWidget*>& rows);

    QWidget* canvas_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<QWidget*> separators_;
};

} // namespace harbinet
