// The system report written at start-up, what it finds out about the machine, and its
// pieces, apart so that they can be checked one by one.
#pragma once

#include <cstdint>

extern int g_processorCount;  // logical processors (the report fills it; 1 until then)
extern int g_osCode;          // operating-system code; 0 until the report runs

// The start-up reports.
int WriteSystemReport();
int WriteMemoryReport();

// What the processor said about itself.
struct ProcessorProbe {
    int level;                // 0 no CPUID, 1 CPUID, 3 MMX, 4 SSE, 5 SSE2
    int hasTimeStampCounter;
    char vendor[13];          // "GenuineIntel", "AuthenticAMD", ...
    char name[49];            // the brand text; empty when the processor has none
};
void ProbeProcessor(ProcessorProbe* probe);
// Writes the processor lines that follow the speed line (features, vendor, name) and sets
// the feature flags and the CPU name of the system text record.
int WriteProcessorFeatureLines(const ProcessorProbe& probe);
// The text the report appends to "Windows" for a version, and the operating-system code
// (left unchanged for a version the table does not name).
const char* OperatingSystemSuffix(uint32_t platformId, uint32_t major, uint32_t minor,
                                  char serviceFirst, int* osCode);
