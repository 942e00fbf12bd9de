// File handles. Internal: the record behind a HandleTypeFile handle.
#pragma once

#include "QzHandle.h"
#include "QzLib.h"

struct FileHandleRecord {
    HandleHeader header;
    StreamValue stream;   // of the current table; 0 while not open
};
