// A frame buffer whose pages tell the watch itself of their first touch,
// read or write: memory registered with userfaultfd, so that the kernel
// stops the touching thread and reports the access to a thread of the
// watch, which fills the page and lets it go on.  Nothing of it is a
// signal, so a plug-in's own SIGSEGV handler cannot hide a read the way
// it can hide a touch of a guard page.  Every page starts absent again at
// each reset(), so each call's first touch of every page is seen: a read
// made after the call has written the same page is not.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace contract {

class FrameWatch {
public:
    struct Touch {
        size_t offset = 0;  // from the start of the buffer
        bool write = false;
        bool exact = false;  // offset names the byte, not only its page
    };

    FrameWatch() = default;
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Maps size bytes whose every byte reads as fill once touched.  False
    // with *why, the reason, where the system cannot watch them.
    bool open(size_t size, uint8_t fill, std::string* why);
    // The same, each page read from what content returns instead: it is
    // given the buffer's start, so that what it lays out may point into
    // the buffer itself (it may return fewer bytes; the rest read as 0).
    using Content = std::function<std::vector<uint8_t>(const uint8_t* start)>;
    bool open(size_t size, const Content& content, std::string* why);

    // A library can tell watched pages from others without touching them
    // as a thread does: the kernel's own accesses (madvise's populate
    // advice, process_vm_readv, any call given the buffer) fail with
    // EFAULT on a watched page that is absent, where userfaultfd is for
    // user-mode faults only, and mincore says which pages are absent.
    // From this call on, the process ends by SIGSYS, which no handler can
    // catch, at madvise with a populate advice, mincore, process_vm_readv
    // and _writev, process_madvise, the mlock calls, the memory-policy
    // calls (get_mempolicy, mbind, move_pages, migrate_pages) and
    // userfaultfd, on every thread.  Only for a check's own process: the
    // filter stays.  Empty when set, otherwise why not.
    static std::string end_process_on_page_probes();

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    static size_t page_size();

    // Every page absent again and the touches forgotten.
    void reset();
    // Touches are recorded only while watching, and, given a flag, only
    // while it is up (a thread's "inside the plug-in" flag: the faulting
    // thread is stopped while its touch is recorded).
    void watch(bool on, const std::atomic<bool>* only_while = nullptr);
    std::vector<Touch> touches() const;

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
    struct State;
    State* state_ = nullptr;
};

}  // namespace contract
