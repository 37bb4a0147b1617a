// Built into every test program of the ThreadSanitizer flavour.
//
// glibc hands the stack of a finished thread to the next thread it creates
// under a lock of its own, which ThreadSanitizer does not see. Freeing the
// finished thread's dynamic TLS (the thread_local variables of a library
// loaded with dlopen) then reads as a race with that thread's last writes.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:_dl_deallocate_tls\n";
}
