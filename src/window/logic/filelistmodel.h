#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace brevanta::window {

// The rows of the file list: one text per row, the full path of a file to convert. Rows are
// numbered from 1 in display order, as every caller counts them; a number out of range throws
// Failure (index out of bounds). Kept in a flat list so that appending and reading stay cheap
// at a hundred thousand rows.
class FileListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListModel)

public:
    explicit FileListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setColumnHeader(const QString &text);

    void addRow(const QString &text);
    int count() const { return static_cast<int>(m_rows.size()); }
    QString rowText(int row) const;
    void setRowText(int row, const QString &text);
    void removeRow(int row);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void checkRow(int row) const;

    QString m_header;
    QStringList m_rows;
};

} // namespace brevanta::window
