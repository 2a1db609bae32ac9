#pragma once

#include <QTreeView>

class ListRowsModel;

// A report-view list with one text per row. Rows are numbered from 1 in display order, as
// every caller counts them; a number out of range throws Failure (index out of bounds).
class ListControl final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListControl)

public:
    explicit ListControl(QWidget *parent = nullptr);

    void addColumnHeader(const QString &text);
    void setColumnWidthTwips(int column, int twips);

    void addRow(const QString &text);
    int rowCount() const;
    QString rowText(int row) const;
    void setRowText(int row, const QString &text);
    void removeRow(int row);
    void clear();

    int selectedRow() const; // 0 when none is selected
    void selectRow(int row);
    int rowAt(const QPoint &position) const; // hit test in the list's own coordinates; 0 for none
    void scrollToRow(int row);

private:
    void checkRow(int row) const;

    ListRowsModel *m_rows;
};
