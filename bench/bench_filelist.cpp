// Adds rows to a shown file list and reads them all back, as the conversion run does.

#include "logic/filelist.h"
#include "logic/filelistmodel.h"
#include "widgets/listcontrol.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace brevanta;
using namespace brevanta::window;

// Times two steps against the same shown list: adding the rows, including the layout they cause,
// and reading every row's text back.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Row count from the first argument, 100000 by default; non-numeric text gives 0 rows.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

    FileListModel list;
    ListControl view(list);
    setUpFileList(list);
    view.setColumnWidthTwips(1, kFileListColumnTwips);
    view.resize(520, 169);
    view.show();
    // Lets the first show and layout happen before the timer starts, so they are not counted as
    // adding.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    for (int row = 1; row <= rows; ++row)
        addFileRow(list, QStringLiteral("C:\\Videos\\holiday %1\\clip %1.avi").arg(row));
    QApplication::processEvents(); // lets the view lay the rows out
    const qint64 addMs = timer.restart();

    qsizetype characters = 0;
    const int count = fileRowCount(list);
    for (int row = 1; row <= count; ++row)
        characters += fileRowText(list, row).size();
    const qint64 readMs = timer.elapsed();

    std::printf("rows: %d\nadd: %lld ms\nread back: %lld ms (%lld characters)\ntotal: %lld ms\n", count,
                static_cast<long long>(addMs), static_cast<long long>(readMs), static_cast<long long>(characters),
                static_cast<long long>(addMs + readMs));
    return count == rows ? 0 : 1;
}
