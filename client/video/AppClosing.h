#pragma once

// The main view's closing flag as the picture code sees it. The main view sets
// it once when the orderly shutdown starts; from then on the MJPEG encoder and
// decoder refuse work so that worker threads finish quickly. Read without a
// lock, like the flag it mirrors.
bool IsApplicationClosing();
void SetApplicationClosing(bool closing);
