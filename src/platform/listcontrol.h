#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>

// The rows behind ListView1: one text per row, kept in a flat list so that appending and
// reading stay cheap at a hundred thousand rows.
class ListRowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListRowsModel)

public:
    explicit ListRowsModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addHeader(const QString &text);
    void appendRow(const QString &text);
    const QString &text(int index) const { return m_rows.at(index); }
    void setText(int index, const QString &text);
    void removeAt(int index);
    void clear();

private:
    QStringList m_headers;
    QStringList m_rows;
};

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
