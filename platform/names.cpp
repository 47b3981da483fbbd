// The name store and the alias list. Names handed to the game live until the
// program ends, so callers keep the pointers and compare them directly.
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/input.h"

namespace
{
struct NameStore {
    std::mutex lock;
    std::set<std::string> names; // byte order; nodes never move
};
NameStore name_store;

struct Alias {
    std::string name;
    std::string target;
};
struct Aliases {
    std::mutex lock;
    std::vector<Alias> list; // oldest first; lookups search from the back
};
Aliases aliases;
} // namespace

const char *store_name(const char *text)
{
    if (!text)
        return nullptr;
    std::lock_guard<std::mutex> guard(name_store.lock);
    return name_store.names.insert(text).first->c_str();
}

int add_alias(const char *name, const char *target)
{
    if (!name || !target)
        return 0;
    std::lock_guard<std::mutex> guard(aliases.lock);
    for (const Alias &a : aliases.list) {
        if (a.name == name) {
            log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
            return 0;
        }
    }
    try {
        aliases.list.push_back({name, target});
    } catch (const std::bad_alloc &) {
        log_printf("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    return 1;
}

const char *alias_target(const char *name)
{
    std::lock_guard<std::mutex> guard(aliases.lock);
    for (auto a = aliases.list.rbegin(); a != aliases.list.rend(); ++a)
        if (a->name == name)
            return store_name(a->target.c_str());
    return name;
}

void add_layer_aliases(bool controllers)
{
    static const char *const pointer_aliases[][2] = {
        {"cursor-x", "cursor.axis[0]"},    {"cursor-y", "cursor.axis[1]"},  {"cursor-left", "Mouse Left"},
        {"cursor-middle", "Mouse Middle"}, {"cursor-right", "Mouse Right"}, {"mouse-x", "Mouse.axis[0]"},
        {"mouse-y", "Mouse.axis[1]"},      {"mouse-left", "Mouse.key[0]"},  {"mouse-right", "Mouse.key[1]"},
        {"mouse-middle", "Mouse.key[2]"},
    };
    static const char *const controller_aliases[][2] = {
        {"joystick-a-x", "Joystick1.axis[0]"}, {"joystick-a-y", "Joystick1.axis[1]"},
        {"joystick-a-1", "Joystick1.key[0]"},  {"joystick-a-2", "Joystick1.key[1]"},
        {"joystick-b-x", "Joystick2.axis[0]"}, {"joystick-b-y", "Joystick2.axis[1]"},
        {"joystick-b-1", "Joystick2.key[0]"},  {"joystick-b-2", "Joystick2.key[1]"},
    };
    // The list is process-wide: a second window must not log every alias as refused.
    static bool pointer_done = false;
    static bool controllers_done = false;
    if (!pointer_done) {
        pointer_done = true;
        for (auto &a : pointer_aliases)
            add_alias(a[0], a[1]);
    }
    if (controllers && !controllers_done) {
        controllers_done = true;
        for (auto &a : controller_aliases)
            add_alias(a[0], a[1]);
    }
}
