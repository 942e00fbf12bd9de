/*
 * Keeps the fault registry behind one mutex: hidden modules, hidden functions and calls armed to
 * fail. The control side arms and clears entries, and the faults side answers whether a name is
 * hidden or a call fails now, counting armed failures down. Module names match without regard to
 * case and without a trailing .dll; function and call names must match exactly.
 */
#include "QzpFaults.h"

#include <strings.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "QzpControl.h"

namespace qzp {
namespace {

std::mutex g_lock;
std::set<std::string> g_hiddenModules;                          // lower-case names
std::set<std::pair<std::string, std::string>> g_hiddenFunctions; // lower-case module, exact name
std::map<std::string, int> g_failingCalls;

// Only ASCII A to Z are lowered, and a null name becomes empty.
std::string Lower(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string WithoutDll(std::string s)
{
    // Only a name longer than the suffix loses it, so "ole32.DLL" (lowered first) matches "ole32",
    // while ".dll" alone stays.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0) s.resize(s.size() - 4);
    return s;
}

}  // namespace

namespace faults {

bool IsModuleHidden(const char* moduleName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_hiddenModules.count(WithoutDll(Lower(moduleName))) != 0;
}

bool IsFunctionHidden(const char* moduleName, const char* functionName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_hiddenFunctions.count({WithoutDll(Lower(moduleName)), functionName}) != 0;
}

bool ShouldFail(const char* callName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_failingCalls.find(callName);
    if (it == g_failingCalls.end()) return false;
    // A positive count is used up one call at a time and the entry is erased at zero, so 2 fails
    // two calls and the third succeeds. A negative count fails every call until ClearFaults.
    if (it->second > 0 && --it->second == 0) g_failingCalls.erase(it);
    return true;
}

}  // namespace faults

namespace control {

void HideModule(const char* moduleName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_hiddenModules.insert(WithoutDll(Lower(moduleName)));
}

void HideFunction(const char* moduleName, const char* functionName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_hiddenFunctions.insert({WithoutDll(Lower(moduleName)), functionName});
}

void FailCall(const char* callName, int times)
{
    if (times == 0) return;
    std::lock_guard<std::mutex> hold(g_lock);
    // Arming again replaces the count rather than adding to it. Zero arms nothing and leaves an
    // earlier entry in place.
    g_failingCalls[callName] = times;
}

void ClearFaults()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_hiddenModules.clear();
    g_hiddenFunctions.clear();
    g_failingCalls.clear();
}

}  // namespace control
}  // namespace qzp
