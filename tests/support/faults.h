#pragma once

#include <QString>

#include <sys/resource.h>

// Real faults made inside the test process for the length of a scope.
namespace testsupport {

// Holds writes by this process to files below a size, as a full disk or a quota
// would: a write past it fails with "File too large".
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// Lets the process map only a little more memory than it has now, so that a large
// allocation fails as on a machine without the memory for it. Address sanitizer
// builds reserve vast address space and die rather than fail: Applies() says
// whether the limit can be used.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroomBytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    static bool Applies();

private:
    rlimit m_saved{};
};

// Files are reached as an unprivileged user for the length of the scope, on the
// calling thread only: root's way past permission bits is set aside, so that a
// folder without write permission stops the process as it stops a person. Applies()
// says whether the process could take that user.
class UnprivilegedFiles {
public:
    UnprivilegedFiles();
    ~UnprivilegedFiles();
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;

    bool Applies() const { return m_applies; }

private:
    int m_saved = -1;
    bool m_applies = true;
};

// A listening socket bound at a path, as a program that talks through one leaves it.
class UnixSocket {
public:
    explicit UnixSocket(const QString& path);
    ~UnixSocket();
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace testsupport
