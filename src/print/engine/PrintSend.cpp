/*
 * Gives one printer's sender engine a thread of its own. The engine lives on that thread's stack,
 * and its callback posts WM_QUIT to end the loop.
 */
#include "print/engine/PrintSend.h"

namespace tsr {

CPrintSend::CPrintSend(const PrintTarget& target, const PrintRunContext& context)
    : target_(target), context_(context), thread_(*context.clock) {}

bool CPrintSend::Start() {
    return thread_.start([this](MessageLoop& loop) {
        const TargetHandle thread = loop.threadHandle();
        CSenderEngine engine(loop, target_, context_, [thread] { thread.post(WM_QUIT); });
        engine.Start();
        loop.run();
    });
}

} // namespace tsr
