#pragma once
// Lock annotations that clang's thread-safety analysis (-Wthread-safety)
// checks; other compilers see nothing. Mark each field a lock protects with
// GUARDED_BY, and each function that needs a lock held with REQUIRES.
#if defined(__clang__)
#define VKT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VKT_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(x) VKT_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY VKT_THREAD_ANNOTATION(scoped_lockable)
// A field that is read and written only with the lock held.
#define GUARDED_BY(x) VKT_THREAD_ANNOTATION(guarded_by(x))
// A pointer whose target is read and written only with the lock held.
#define PT_GUARDED_BY(x) VKT_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller must hold the lock(s).
#define REQUIRES(...) VKT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller must not hold the lock(s): the function takes them itself.
#define EXCLUDES(...) VKT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes, or gives back, the lock(s).
#define ACQUIRE(...) VKT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VKT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// For code the analysis cannot follow; say why where it is used.
#define NO_THREAD_SAFETY_ANALYSIS VKT_THREAD_ANNOTATION(no_thread_safety_analysis)
