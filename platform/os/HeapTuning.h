// How the program's heap hands freed memory back to the system.
#pragma once

/// Has every freed block of 128 KiB or more go back to the system at once. Without it the C
/// library of Linux raises that bound to the largest block freed so far (up to 32 MiB), and
/// blocks below it stay with the heap of the thread that freed them, where other threads
/// cannot reuse them: a run that frees section-sized buffers on several threads then holds
/// far more memory than it uses. Call once at start-up, before any thread starts (the command
/// line does). Does nothing where the C library has no such bound.
void ReturnLargeBlocksToSystem() noexcept;
