// Modules, tasks and instances: InitTask, GetCurrentTask, Win16EndTask, and
// the look-up of a module's resources.
#include "kernel/tasks.h"

#include <cctype>
#include <mutex>

namespace win16::kernel {
namespace {

// Keeps one process-wide table of running tasks and ties each task to the thread that started it.
// Win16LoadModule leaves a module for the calling thread, InitTask turns it into a table entry
// with fresh handles, and the look-ups then search the table by the thread's task handle or by
// instance. Win16EndTask tells USER first and removes the entry afterwards, also when the thread
// simply ends. One lock guards the entries, while the loaded module and the current task handle
// belong to each thread alone.
struct Task {
    HTASK task = 0;
    HINSTANCE instance = 0;
    std::string module;                   // key
    const Win16Module* loaded = nullptr;  // what the loader was given
};

struct Table {
    std::mutex lock;
    std::vector<Task> tasks;
    uint16_t nextTask = 0x0100;
    uint16_t nextInstance = 0x1000;
};

// Allocated once and never destroyed, so a thread ending late in the process can still lock the
// table and remove its task.
Table& table() {
    static Table* t = new Table();
    return *t;
}

thread_local const Win16Module* loadedModule = nullptr;
thread_local HTASK threadTask = 0;

// A thread that ends while it is a task ends its task, as a program's exit
// would, so that no instance outlives its thread.
struct TaskEnder {
    // Stays set after an explicit Win16EndTask; the call at thread exit then finds no task and
    // returns.
    bool armed = false;
    ~TaskEnder() {
        if (armed) Win16EndTask();
    }
};
thread_local TaskEnder taskEnder;

std::string keyOf(const char* name) {
    std::string key;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p)
        key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    return key;
}

// The caller must hold the table's lock. The result points into the vector, so it is good only
// until an entry is added or removed.
const Task* findTask(const Table& t, HTASK task) {
    for (const Task& k : t.tasks)
        if (k.task == task) return &k;
    return nullptr;
}

// Handles are handed out in turn, skipping those still in use; spacing the
// instances 8 apart keeps them looking like the data selectors they are.
template <class InUse>
uint16_t nextHandle(uint16_t& counter, uint16_t step, uint16_t first, InUse inUse) {
    for (int tried = 0; tried < 0x10000; ++tried) {
        uint16_t h = counter;
        // The sum wraps at 16 bits, and a wrapped counter restarts at first: for instances 0xFFF8
        // + 8 gives 0, which becomes 0x1000. Handle 0 is thus left free to mean failure.
        counter = static_cast<uint16_t>(counter + step);
        if (counter < first) counter = first;
        if (h >= first && !inUse(h)) return h;
    }
    return 0;
}

}  // namespace

bool sameName(const char* a, const char* b) {
    // Numbers must be told apart before the loop, which would otherwise read through them as
    // addresses.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    // True only if both names ended together, so "AB" does not match "ABC".
    return *a == *b;
}

HTASK currentTask() {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return findTask(t, threadTask) != nullptr ? threadTask : 0;
}

HINSTANCE currentInstance() {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    const Task* k = findTask(t, threadTask);
    return k != nullptr ? k->instance : 0;
}

bool isTask(HTASK task) {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return task != 0 && findTask(t, task) != nullptr;
}

std::vector<HTASK> tasks() {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    std::vector<HTASK> out;
    for (const Task& k : t.tasks) out.push_back(k.task);
    return out;
}

std::string moduleKey(HINSTANCE instance) {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const Task& k : t.tasks)
        if (k.instance == instance && instance != 0) return k.module;
    return {};
}

const Win16Resource* findResource(HINSTANCE instance, uint16_t type, const char* name) {
    if (name == nullptr) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (const Task& k : t.tasks) {
        if (k.instance != instance || instance == 0 || k.loaded == nullptr) continue;
        const Win16Module& m = *k.loaded;
        for (uint16_t i = 0; m.resources != nullptr && i < m.resourceCount; ++i) {
            const Win16Resource& r = m.resources[i];
            // The result points into the module's own resource array, not a copy, so the module
            // must outlive its use.
            if (r.type == type && r.name != nullptr && r.data != nullptr && sameName(r.name, name)) return &r;
        }
    }
    return nullptr;
}

}  // namespace win16::kernel

using namespace win16::kernel;

extern "C" {

void Win16LoadModule(const Win16Module* module) { loadedModule = module; }

BOOL16 InitTask(Win16TaskStart* start) {
    if (loadedModule == nullptr || loadedModule->name == nullptr || loadedModule->name[0] == '\0') return 0;
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    // A thread can be one task at a time; it must end the first before starting another.
    if (findTask(t, threadTask) != nullptr) return 0;
    Task k;
    k.module = keyOf(loadedModule->name);
    k.loaded = loadedModule;
    k.task = nextHandle(t.nextTask, 1, 0x0100, [&](uint16_t h) { return findTask(t, h) != nullptr; });
    k.instance = nextHandle(t.nextInstance, 8, 0x1000, [&](uint16_t h) {
        for (const Task& o : t.tasks)
            if (o.instance == h) return true;
        return false;
    });
    if (k.task == 0 || k.instance == 0) return 0;
    HINSTANCE previous = 0;
    // Later entries overwrite earlier ones, so this ends as the newest running instance of the
    // module. It must run before the push, or the task would find itself.
    for (const Task& o : t.tasks)
        if (o.module == k.module) previous = o.instance;
    t.tasks.push_back(k);
    threadTask = k.task;
    taskEnder.armed = true;
    if (start != nullptr) {
        start->instance = k.instance;
        start->previousInstance = previous;
        start->commandLine = "";
        start->showCommand = 1;  // SW_SHOWNORMAL
    }
    return 1;
}

HTASK GetCurrentTask(void) { return currentTask(); }

void Win16EndTask(void) {
    Table& t = table();
    std::string module;
    bool last = true;
    HTASK task = 0;
    {
        // The lock is released before USER is called: the mutex is not recursive, so a call from
        // there back into isTask or tasks would otherwise deadlock. The module key is copied
        // because k may not stay valid.
        std::lock_guard<std::mutex> hold(t.lock);
        const Task* k = findTask(t, threadTask);
        if (k == nullptr) return;
        task = k->task;
        module = k->module;
        for (const Task& o : t.tasks)
            if (o.task != task && o.module == module) last = false;
    }
    win16::user::endTask(task, module, last);
    std::lock_guard<std::mutex> hold(t.lock);
    std::erase_if(t.tasks, [&](const Task& o) { return o.task == task; });
    threadTask = 0;
}

}  // extern "C"
