#pragma once

namespace zelmo::test {

// A disk that can run full under the real SQLite files the store opens. While it lives, SQLite
// opens every new connection through it (it becomes the default file system layer); it passes
// everything to the usual one, except that while `full` is set a write that would make a file
// longer fails as a full disk fails it (no file may grow; rewriting bytes in place still
// works). Connections opened before it existed are not affected.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void setFull(bool full);
};

}  // namespace zelmo::test
