// Only in the ThreadSanitizer build: QProcess starts a program through
// clone(CLONE_VM | CLONE_VFORK), and ThreadSanitizer's clone (LLVM 14 to 16)
// runs its after-fork bookkeeping in a child that shares the parent's
// memory, where it fails a check of its own and kills the child. Without
// CLONE_VM the child is an ordinary fork until its exec, which the checker
// handles, and the parent still waits for the exec as with vfork.
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, int* parentTid, void* tls,
                                   pid_t* childTid);

// A strong definition: the checker's own clone is a weak one.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    // glibc's own reads these three whatever the flags: the kernel looks at
    // each only when a flag asks for it.
    va_list rest;
    va_start(rest, arg);
    int* parentTid = va_arg(rest, int*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~CLONE_VM;
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
