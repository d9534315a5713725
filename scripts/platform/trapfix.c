/* Preloaded into 32-bit Wine when it runs under qemu-user (scripts/wine-run).
 *
 * qemu-user hands signal handlers a context whose trap number is -1. Wine
 * decides the Windows exception code from that number, so without help an
 * access violation is reported as an illegal instruction (0xC000001D) and an
 * integer division by zero as a float fault (0xC0000090). This library wraps
 * sigaction() and fills in the trap number the hardware would have given,
 * from the signal and its si_code, before Wine's handler sees the context.
 *
 * Freestanding on purpose: built with gcc -m32 -nostdlib, so no 32-bit C
 * library headers are needed. The structures below are the i386 layouts.
 */

struct zol_siginfo {
    int si_signo, si_errno, si_code;
    void *si_addr;
};

/* glibc's struct sigaction on i386 (1024-bit signal mask). */
struct zol_sigaction {
    void (*handler)(int, struct zol_siginfo *, void *);
    unsigned long mask[32];
    int flags;
    void (*restorer)(void);
};

extern int __sigaction(int, const struct zol_sigaction *, struct zol_sigaction *);

enum { ZOL_SIGILL = 4, ZOL_SIGTRAP = 5, ZOL_SIGBUS = 7, ZOL_SIGFPE = 8, ZOL_SIGSEGV = 11 };
enum { ZOL_SA_SIGINFO = 4 };

/* ucontext_t: uc_flags, uc_link, uc_stack (3 words), then the general
   registers; the trap number is register 12. */
enum { ZOL_TRAPNO_OFFSET = 5 * 4 + 12 * 4 };

static void (*wine_handlers[32])(int, struct zol_siginfo *, void *);

static int hardware_trap(int sig, int code)
{
    switch (sig) {
    case ZOL_SIGSEGV: return code == 0x80 ? 13 : 14;  /* SI_KERNEL: protection fault, else page fault */
    case ZOL_SIGBUS:  return 17;                      /* alignment check */
    case ZOL_SIGILL:  return 6;                       /* invalid opcode */
    case ZOL_SIGTRAP: return code == 2 ? 1 : 3;       /* TRAP_TRACE: single step, else breakpoint */
    case ZOL_SIGFPE:  return code == 1 ? 0            /* FPE_INTDIV: divide error */
                           : code == 2 ? 4            /* FPE_INTOVF: overflow */
                           : 16;                      /* x87 floating-point error */
    }
    return -1;
}

static void fill_trap_number(int sig, struct zol_siginfo *info, void *context)
{
    int *trapno = (int *)((char *)context + ZOL_TRAPNO_OFFSET);
    if (*trapno == -1)
        *trapno = hardware_trap(sig, info ? info->si_code : 0);
    wine_handlers[sig](sig, info, context);
}

static int is_fault_signal(int sig)
{
    return sig == ZOL_SIGSEGV || sig == ZOL_SIGBUS || sig == ZOL_SIGILL ||
           sig == ZOL_SIGTRAP || sig == ZOL_SIGFPE;
}

int sigaction(int sig, const struct zol_sigaction *act, struct zol_sigaction *old)
{
    int tracked = sig > 0 && sig < 32 && is_fault_signal(sig);
    void (*previous)(int, struct zol_siginfo *, void *) = tracked ? wine_handlers[sig] : 0;
    struct zol_sigaction wrapped;
    int ret;
    if (tracked && act && (act->flags & ZOL_SA_SIGINFO)) {
        /* Known before the wrapper is installed: a fault may arrive at once. */
        wine_handlers[sig] = act->handler;
        wrapped = *act;
        wrapped.handler = fill_trap_number;
        act = &wrapped;
    }
    ret = __sigaction(sig, act, old);
    if (ret != 0 && tracked)
        wine_handlers[sig] = previous;
    /* Callers asking for the old handler get theirs, not the wrapper. */
    if (ret == 0 && tracked && old && old->handler == fill_trap_number)
        old->handler = previous;
    return ret;
}
