// What every test program's sources include, precompiled once for all of them
// (cmake/Precompiled.cmake): the program's common headers, the test frameworks and the
// readable printing of Qt values.
#pragma once

#include "../../cmake/precompiled_common.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "qt_printers.h"
