#pragma once

// The painter object that camera windows and full-screen tiles hold for the
// optional second drawing path behind the "UseDirectDraw" setting. That path is
// never taken: every picture is drawn the plain way (DrawDIB), and whoever
// reads the setting turns it off when the painter says so.
class CPainter {
public:
    CPainter() = default;
    virtual ~CPainter() = default;

    CPainter(const CPainter&) = delete;
    CPainter& operator=(const CPainter&) = delete;

    // Always true: the second drawing path does not exist.
    bool IsDirectDrawDisabled() const { return true; }

    // Releases drawing surfaces; with the path disabled the painter holds none.
    void ReleaseSurfaces() {}
};
