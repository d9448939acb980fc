/*
 * Keeps the single graphics core and the steps that are the same on every platform. setWindow and
 * setHeadlessCanvas each release the old drawable and context, record one target and clear the
 * other, then open the drawable and measure it. setupContext comes after either of them.
 * deliverHeadlessFrame copies a finished frame into framePixels and passes it to the canvas's
 * callback, using the size measured last.
 */
#include "VisualGraphicsCore.h"

#include "Tools/VisualErrorHandling.h"

#include <GL/gl.h>

#include <new>

namespace Vavavo {

namespace {
VisualGraphicsCore* theVisualGraphicsCore = nullptr;
} // namespace

VisualGraphicsCore* VisualGraphicsCore::getInstance() {
    if (theVisualGraphicsCore == nullptr) {
        // With nothrow a failed allocation gives null instead of an exception, so callers must
        // check the result; the next call tries again.
        theVisualGraphicsCore = new (std::nothrow) VisualGraphicsCore;
        if (theVisualGraphicsCore == nullptr) {
            VisualErrorHandling::writeLog("ERR: init VisualGraphicsCore failed");
        }
    }
    return theVisualGraphicsCore;
}

void VisualGraphicsCore::dispose() {
    delete theVisualGraphicsCore;
    // Back to null, so that a later getInstance builds a new core; pointers handed out earlier are
    // dangling from here on.
    theVisualGraphicsCore = nullptr;
}

void VisualGraphicsCore::setWindow(void* windowHandle) {
    // A drawable taken before would otherwise leak with its context.
    cleanup();
    // Stored before openDrawable, which takes no argument and can only learn its target from the
    // members.
    window = windowHandle;
    headlessCanvas = nullptr;
    openDrawable();
    updateCanvasSize();
}

void VisualGraphicsCore::setHeadlessCanvas(VisualHeadlessCanvas* canvas) {
    cleanup();
    window = nullptr;
    // Cleared before the check, so a rejected canvas leaves neither target set.
    headlessCanvas = nullptr;
    // A larger structSize passes, since the known fields still lie at its start; a smaller one
    // would mean reading beyond the host's struct.
    if (canvas == nullptr || canvas->structSize < sizeof(VisualHeadlessCanvas)) {
        VisualErrorHandling::writeLogFormat(
            "Err: headless canvas missing or of unknown size %u in file: %s (line: %d) [%s])",
            canvas ? canvas->structSize : 0u, "..\\..\\source\\VisualGraphicsCore", 101,
            "Vavavo::VisualGraphicsCore::setHeadlessCanvas");
        canvasSize = PixelSize();
        return;
    }
    headlessCanvas = canvas;
    openDrawable();
    updateCanvasSize();
}

bool VisualGraphicsCore::setupContext() {
    const uint8_t errorCode = setupWGL();
    if (errorCode != 0) {
        VisualErrorHandling::writeLogFormat("error %d on setupWGL in file: %s (line: %d) [%s])", errorCode,
                                            "..\\..\\source\\VisualGraphicsCore", 130,
                                            "Vavavo::VisualGraphicsCore::setupContext");
        return false;
    }
    return true;
}

void VisualGraphicsCore::deliverHeadlessFrame() {
    if (headlessCanvas == nullptr) {
        return;
    }
    // Without a frame procedure nobody sees the pixels: reading them back would be wasted work;
    // the frame's commands are only sent on their way.
    if (headlessCanvas->frameProc == nullptr) {
        glFlush();
        return;
    }
    const uint32_t width = canvasSize.width;
    const uint32_t height = canvasSize.height;
    // Never empty, so that the frame procedure always receives a valid pointer.
    const size_t byteCount = static_cast<size_t>(width) * height * 4;
    // A 640 x 360 canvas needs 640 * 360 * 4 = 921600 bytes; an empty one still gets 4.
    framePixels.resize(byteCount > 0 ? byteCount : 4);
    if (width > 0 && height > 0) {
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // RGBA rows are always a multiple of 4 bytes long, so this alignment adds no padding and
        // the stride stays width * 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                     GL_UNSIGNED_BYTE, framePixels.data());
    }
    headlessCanvas->frameProc(headlessCanvas->cookie, framePixels.data(), width, height);
}

} // namespace Vavavo
