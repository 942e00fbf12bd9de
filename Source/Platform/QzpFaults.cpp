// The fault registry behind QzpFaults.h. Armed entries are few (a test arms one or two), so
// they live in plain vectors searched in order; a lookup compares in place and allocates
// nothing, armed or not.
#include "QzpFaults.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qzp {
namespace faults {
namespace detail {
std::atomic<int> g_armed{0};
}  // namespace detail

namespace {

struct FailingCall {
    std::string name;
    int remaining;  // negative: fails every time
};

struct HiddenFunction {
    std::string module;  // lower case, without ".dll"
    std::string function;
};

std::mutex g_lock;
std::vector<std::string> g_hiddenModules;  // lower case, without ".dll"
std::vector<HiddenFunction> g_hiddenFunctions;
std::vector<FailingCall> g_failingCalls;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of a module name without a trailing ".dll" in any case.
size_t StemLength(const char* name)
{
    size_t n = std::strlen(name);
    if (n > 4 && name[n - 4] == '.' && LowerAscii(name[n - 3]) == 'd' && LowerAscii(name[n - 2]) == 'l' &&
        LowerAscii(name[n - 1]) == 'l') {
        n -= 4;
    }
    return n;
}

std::string ModuleKey(const char* name)
{
    if (name == nullptr) name = "";
    std::string key(name, StemLength(name));
    for (char& c : key) c = LowerAscii(c);
    return key;
}

// Compares a stored key with a module name as given, without building a string.
bool SameModule(const std::string& key, const char* name)
{
    if (name == nullptr) name = "";
    const size_t n = StemLength(name);
    if (n != key.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        if (LowerAscii(name[i]) != key[i]) return false;
    }
    return true;
}

// Called with g_lock held after every change, so the count matches the lists.
void Recount()
{
    const size_t armed = g_hiddenModules.size() + g_hiddenFunctions.size() + g_failingCalls.size();
    detail::g_armed.store(static_cast<int>(armed), std::memory_order_release);
}

}  // namespace

namespace detail {

bool IsModuleHiddenArmed(const char* moduleName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const std::string& key : g_hiddenModules) {
        if (SameModule(key, moduleName)) return true;
    }
    return false;
}

bool IsFunctionHiddenArmed(const char* moduleName, const char* functionName)
{
    if (functionName == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const HiddenFunction& entry : g_hiddenFunctions) {
        if (entry.function == functionName && SameModule(entry.module, moduleName)) return true;
    }
    return false;
}

bool ShouldFailArmed(const char* callName)
{
    if (callName == nullptr) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (size_t i = 0; i < g_failingCalls.size(); ++i) {
        FailingCall& call = g_failingCalls[i];
        if (call.name != callName) continue;
        if (call.remaining > 0 && --call.remaining == 0) {
            g_failingCalls.erase(g_failingCalls.begin() + static_cast<long>(i));
            Recount();
        }
        return true;
    }
    return false;
}

}  // namespace detail

void ArmHiddenModule(const char* moduleName)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::string key = ModuleKey(moduleName);
    for (const std::string& existing : g_hiddenModules) {
        if (existing == key) return;
    }
    g_hiddenModules.push_back(std::move(key));
    Recount();
}

void ArmHiddenFunction(const char* moduleName, const char* functionName)
{
    if (functionName == nullptr) return;
    std::lock_guard<std::mutex> hold(g_lock);
    HiddenFunction entry{ModuleKey(moduleName), functionName};
    for (const HiddenFunction& existing : g_hiddenFunctions) {
        if (existing.module == entry.module && existing.function == entry.function) return;
    }
    g_hiddenFunctions.push_back(std::move(entry));
    Recount();
}

void ArmFailingCall(const char* callName, int times)
{
    if (callName == nullptr || times == 0) return;
    std::lock_guard<std::mutex> hold(g_lock);
    for (FailingCall& call : g_failingCalls) {
        if (call.name == callName) {
            call.remaining = times;
            return;
        }
    }
    g_failingCalls.push_back({callName, times});
    Recount();
}

void DisarmAll()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_hiddenModules.clear();
    g_hiddenFunctions.clear();
    g_failingCalls.clear();
    Recount();
}

int ArmedCount() { return detail::g_armed.load(std::memory_order_acquire); }

}  // namespace faults
}  // namespace qzp
