#pragma once

#include <QString>

#include <utility>

// An open file descriptor, closed when it goes.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    bool isValid() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    // Hands the descriptor over to a new owner.
    int release() { return std::exchange(m_descriptor, -1); }

private:
    void reset();

    int m_descriptor = -1;
};

// Opens path for reading without waiting for a writer: an entry that is not a regular file (a
// pipe, a socket, a device) is refused without being read, as a pipe's reader would wait for a
// writer forever. The type is checked on the opened descriptor, so an entry swapped in meanwhile
// is caught too. On failure the descriptor is invalid and error holds the reason.
FileDescriptor OpenRegularFileForReading(const QString &path, QString &error);
