// The task and module table shared by KERNEL and USER.
#pragma once

#include <win16/kernel.h>

#include <string>
#include <vector>

namespace win16::kernel {

// The calling thread's task and its instance; 0 when the thread is no task.
HTASK currentTask();
HINSTANCE currentInstance();
bool isTask(HTASK task);
std::vector<HTASK> tasks();

// The key of the instance's module (its name in capitals); empty for an
// instance that is not running.
std::string moduleKey(HINSTANCE instance);

// The resource of the instance's module, matched by type and by name
// without regard to case (or by number); nullptr when there is none.
const Win16Resource* findResource(HINSTANCE instance, uint16_t type, const char* name);

// Names compared as resource and class names are: without regard to case,
// or as numbers.
bool sameName(const char* a, const char* b);

}  // namespace win16::kernel

namespace win16::user {
// Called by Win16EndTask before the task leaves the table.
void endTask(HTASK task, const std::string& moduleKey, bool lastInstance);
}  // namespace win16::user
