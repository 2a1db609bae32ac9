#pragma once

#include <QString>

class ListControl;

// The file list: each row of ListView1 holds one text, the full path of a file to convert.
// Rows are numbered from 1; duplicates are allowed and texts are kept exactly as given.

void SetUpFileList(ListControl &list);
void AddFileRow(ListControl &list, const QString &text);
int FileRowCount(const ListControl &list);
QString FileRowText(const ListControl &list, int row); // throws Failure for a row out of range
