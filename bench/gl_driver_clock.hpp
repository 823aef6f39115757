#pragma once
// The calling thread's processor time spent inside the GL calls where a
// driver does the GPU's work: draws, clears, blits and the wait for the GL
// to finish. On Mesa's software renderer that is where every vertex is
// shaded (the rasteriser runs on threads of its own); on a phone the same
// calls only queue work for the GPU. The rest of a frame's thread time is
// the renderer's own CPU work (gathering, sorting, bone poses, instance
// buffers, uniforms, state changes), which a phone's CPU pays as well.
//
// The timing wraps libepoxy's entry points: each is a pointer that epoxy
// resolves on first call, so a wrapper installed over a pointer not yet
// resolved takes the resolved one over after that first call.
#include <epoxy/gl.h>

#include <type_traits>

#include "core/thread_cpu_clock.hpp"

namespace qv::bench {

class GlDriverClock {
public:
    // Wraps the entry points (once per program); later calls do nothing.
    static void install() {
        static const bool done = [] {
            Timed<&epoxy_glDrawElementsInstanced, Fn<decltype(epoxy_glDrawElementsInstanced)>>::install();
            Timed<&epoxy_glDrawArraysInstanced, Fn<decltype(epoxy_glDrawArraysInstanced)>>::install();
            Timed<&epoxy_glDrawElements, Fn<decltype(epoxy_glDrawElements)>>::install();
            Timed<&epoxy_glDrawArrays, Fn<decltype(epoxy_glDrawArrays)>>::install();
            Timed<&epoxy_glClear, Fn<decltype(epoxy_glClear)>>::install();
            Timed<&epoxy_glBlitFramebuffer, Fn<decltype(epoxy_glBlitFramebuffer)>>::install();
            Timed<&epoxy_glFinish, Fn<decltype(epoxy_glFinish)>>::install();
            return true;
        }();
        (void)done;
    }
    static bool supported() { return clock().thread_cpu_time_supported(); }
    // Microseconds inside the wrapped calls since the last take.
    static double take_us() {
        const double us = total_us();
        total_us() = 0.0;
        return us;
    }

private:
    template <class P>
    using Fn = std::remove_reference_t<P>;

    static const ThreadCpuClock& clock() {
        static const ThreadCpuClock c;
        return c;
    }
    static double& total_us() {
        static double us = 0.0;
        return us;
    }

    template <auto* Slot, class F>
    struct Timed;
    template <auto* Slot, class R, class... A>
    struct Timed<Slot, R(EPOXY_CALLSPEC*)(A...)> {
        using Pointer = R(EPOXY_CALLSPEC*)(A...);
        static inline Pointer real = nullptr;
        static void install() {
            real = *Slot;
            *Slot = &call;
        }
        static R EPOXY_CALLSPEC call(A... args) {
            const double start = clock().thread_cpu_time_usec();
            struct Stop {
                double start;
                ~Stop() {
                    total_us() += clock().thread_cpu_time_usec() - start;
                    // A first call through epoxy's resolver put the real entry
                    // point in the slot: keep it and take the slot back.
                    if (*Slot != &call) {
                        real = *Slot;
                        *Slot = &call;
                    }
                }
            } stop{start};
            return real(args...);
        }
    };
};

}  // namespace qv::bench
