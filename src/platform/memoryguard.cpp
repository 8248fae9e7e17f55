#include "platform/memoryguard.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 kFloor = qint64(256) << 20;
constexpr qint64 kCheckEveryMs = 100;
constexpr qint64 kNever = std::numeric_limits<qint64>::min();
// A version 1 group without a limit shows the largest page-aligned count the kernel
// keeps; nothing at or above this is a limit anyone set.
constexpr qint64 kNoLimit = qint64(1) << 62;

// Prefixed to every path read; empty for the system's own /proc and /sys.
std::string g_root;

// The memory control groups the process runs in: its own, then each one above it up
// to the top of the mounted hierarchy.
struct Group {
    std::string dir;
    bool unified; // version 2
};
std::vector<Group> g_groups;
bool g_resolved = false;

int g_watching = 0;
qint64 g_lastCheck = kNever;

// These are small kernel files read every tenth of a second: plain system calls, no
// buffering layer.
std::optional<std::string> readFile(const std::string& path)
{
    const int fd = ::open((g_root + path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

template <typename Each>
void forEachLine(std::string_view text, Each each)
{
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        each(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A count of bytes ("123", "123 kB"); nothing for anything else ("max").
std::optional<qint64> bytesOf(std::string_view s)
{
    s = trimmed(s);
    qint64 value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || value < 0)
        return std::nullopt;
    const std::string_view unit = trimmed(s.substr(size_t(end - s.data())));
    if (unit == "kB")
        return value > std::numeric_limits<qint64>::max() / 1024 ? std::numeric_limits<qint64>::max() : value * 1024;
    if (!unit.empty())
        return std::nullopt;
    return value;
}

// The value of a "key: value" (meminfo) or "key value" (memory.stat) line.
std::optional<qint64> valueOf(std::string_view text, std::string_view key)
{
    std::optional<qint64> found;
    forEachLine(text, [&](std::string_view line) {
        if (found || line.size() <= key.size() || line.substr(0, key.size()) != key)
            return;
        const char after = line[key.size()];
        if (after == ':' || after == ' ')
            found = bytesOf(line.substr(key.size() + 1));
    });
    return found;
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t end = std::min(s.find(' ', at), s.size());
        if (end > at)
            out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// mountinfo writes a space, tab, newline or backslash in a path as \ and three octal digits.
std::string unescaped(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto octal = [&](size_t k, char high) { return s[k] >= '0' && s[k] <= high; };
        if (s[i] == '\\' && i + 3 < s.size() && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool hasWord(std::string_view list, std::string_view word)
{
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        if (list.substr(at, end - at) == word)
            return true;
        at = end + 1;
    }
    return false;
}

// The group's folder and those above it, from where its hierarchy is mounted. A group
// outside the part of the hierarchy this mount shows (another namespace's) is not
// reached, and is left out.
void addGroup(const std::string& group, const std::string& mountRoot, const std::string& mountPoint, bool unified)
{
    std::string below;
    if (mountRoot == "/")
        below = group;
    else if (group == mountRoot || (group.size() > mountRoot.size() && group.compare(0, mountRoot.size(), mountRoot) == 0
                                    && group[mountRoot.size()] == '/'))
        below = group.substr(mountRoot.size());
    else
        return;
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    for (;;) {
        g_groups.push_back({mountPoint + below, unified});
        if (below.empty())
            return;
        const size_t slash = below.rfind('/');
        below.erase(slash == std::string::npos ? 0 : slash);
    }
}

// /proc/self/cgroup names the process's group in each hierarchy ("0::/path" for
// version 2, "4:memory:/path" for version 1's memory controller); mountinfo says where
// each hierarchy is mounted and which part of it the mount shows.
void resolveGroups()
{
    g_resolved = true;
    g_groups.clear();
    const std::optional<std::string> cgroups = readFile("/proc/self/cgroup");
    const std::optional<std::string> mounts = readFile("/proc/self/mountinfo");
    if (!cgroups || !mounts)
        return;
    std::optional<std::string> unifiedGroup, memoryGroup;
    forEachLine(*cgroups, [&](std::string_view line) {
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            return;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (id == "0" && controllers.empty())
            unifiedGroup = path;
        else if (hasWord(controllers, "memory"))
            memoryGroup = path;
    });
    bool unifiedDone = false, memoryDone = false;
    forEachLine(*mounts, [&](std::string_view line) {
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            return;
        const std::vector<std::string_view> before = words(line.substr(0, dash));
        const std::vector<std::string_view> after = words(line.substr(dash + 3));
        if (before.size() < 5 || after.size() < 3)
            return;
        const std::string root = unescaped(before[3]);
        const std::string point = unescaped(before[4]);
        if (after[0] == "cgroup2" && unifiedGroup && !unifiedDone) {
            unifiedDone = true;
            addGroup(*unifiedGroup, root, point, true);
        } else if (after[0] == "cgroup" && memoryGroup && !memoryDone && hasWord(after[2], "memory")) {
            memoryDone = true;
            addGroup(*memoryGroup, root, point, false);
        }
    });
}

} // namespace

qint64 MemoryGuard::MarginOf(qint64 total)
{
    if (total <= 0)
        return 0;
    return std::min(kFloor + total / 32, total / 4);
}

MemoryGuard::Room MemoryGuard::Measure()
{
    Room tightest;
    bool any = false;
    const auto consider = [&](qint64 left, qint64 total) {
        const Room room{std::max<qint64>(left, 0), MarginOf(total)};
        if (!any || room.left - room.margin < tightest.left - tightest.margin)
            tightest = room;
        any = true;
    };

    if (const std::optional<std::string> info = readFile("/proc/meminfo")) {
        const std::optional<qint64> available = valueOf(*info, "MemAvailable");
        const std::optional<qint64> total = valueOf(*info, "MemTotal");
        if (available && total)
            consider(*available, *total);
    }

    if (!g_resolved)
        resolveGroups();
    for (const Group& group : g_groups) {
        const std::optional<std::string> limitText =
            readFile(group.dir + (group.unified ? "/memory.max" : "/memory.limit_in_bytes"));
        const std::optional<qint64> limit = limitText ? bytesOf(*limitText) : std::nullopt;
        if (!limit || *limit >= kNoLimit)
            continue;
        const std::optional<std::string> usageText =
            readFile(group.dir + (group.unified ? "/memory.current" : "/memory.usage_in_bytes"));
        const std::optional<qint64> usage = usageText ? bytesOf(*usageText) : std::nullopt;
        if (!usage)
            continue;
        // The group's file cache is dropped before the group is refused memory.
        qint64 cache = 0;
        if (const std::optional<std::string> stat = readFile(group.dir + "/memory.stat")) {
            for (const char* key : {"active_file", "inactive_file"}) {
                std::optional<qint64> pages;
                if (!group.unified)
                    pages = valueOf(*stat, std::string("total_") + key);
                if (!pages)
                    pages = valueOf(*stat, key);
                cache += pages.value_or(0);
            }
        }
        consider(*limit - *usage + cache, *limit);
    }

    return any ? tightest : Room{};
}

bool MemoryGuard::Fits(qint64 bytes)
{
    const Room room = Measure();
    return room.left < 0 || room.left - bytes >= room.margin;
}

MemoryGuard::Watch::Watch()
{
    // Work that starts when memory is already short is told at its first yield.
    if (g_watching++ == 0)
        g_lastCheck = kNever;
}

MemoryGuard::Watch::~Watch() { --g_watching; }

void MemoryGuard::Check(qint64 nowMs)
{
    if (g_watching == 0)
        return;
    if (g_lastCheck != kNever && nowMs - g_lastCheck < kCheckEveryMs)
        return;
    g_lastCheck = nowMs;
    if (Measure().Low())
        throw std::bad_alloc();
}

void MemoryGuard::SetSystemRoot(const QString& root)
{
    g_root = QFile::encodeName(root).toStdString();
    while (!g_root.empty() && g_root.back() == '/')
        g_root.pop_back();
    g_resolved = false;
    g_lastCheck = kNever;
}

} // namespace platform
