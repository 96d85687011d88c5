/*
 * Builds the print engine on the worker thread's own stack and hands it a callback that posts
 * WM_QUIT there, which ends the loop.
 */
#include "print/PrintSend.h"

namespace tsr {

CPrintSend::CPrintSend(const PrintTarget& target, const SenderServices& services, Clock& clock)
    : target_(target), services_(services), thread_(clock) {}

bool CPrintSend::Start() {
    return thread_.start([this](MessageLoop& loop) {
        const TargetHandle thread = loop.threadHandle();
        CPrintExeDlg engine(loop, target_, services_, [thread] { thread.post(WM_QUIT); });
        engine.Start();
        loop.run();
    });
}

} // namespace tsr
