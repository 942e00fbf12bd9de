// A fixture for tests of what the engine's system units write to the log: the system
// function table loaded, the log started in a fresh folder, and everything put back after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzLog.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "QzTestSupport.h"
#include "QzTimer.h"

class SystemLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSystemFunctionTable();
        SetLogFolder(qzp::WindowsPathFromHost(dir_.path()).c_str());
        StartLog();
    }
    void TearDown() override
    {
        RestoreTimerPeriod();
        ReleaseSystemFunctionTable();
        qzp::control::ClearFaults();
    }
    std::string LogBytes() const { return qztest::ReadFileBytes(dir_.path() + "/Log.txt"); }

    qztest::ScopedTempDir dir_;
};
