#pragma once

#include <QTest>

// QFETCH as an expression: the current row's value of a data column, for use inside a check.
#define FETCHED(Type, name) (*static_cast<const Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))
