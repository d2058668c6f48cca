/*
 * Owns one open serial port and offers port listing and a modem test beside it. Open and Close
 * swap m_device under m_lock, and Device hands out shared copies, so a port is really closed when
 * its last holder lets go. EnumeratePorts and TestModem open devices of their own through the
 * backend and leave m_device alone.
 */
#include "client/hostcomm/SerialLine.h"

#include "platform/sync/ThisThread.h"

#include <chrono>
#include <string_view>

CSerialLine::CSerialLine(std::shared_ptr<plat::SerialBackend> backend, ModemTimings timings)
    : m_backend(std::move(backend)), m_timings(timings) {}

CSerialLine::~CSerialLine() {
    Close();
}

bool CSerialLine::Open(const char* portName) {
    // Runs before the name is checked, so a failed Open leaves the line closed rather than on its
    // former port.
    Close();
    const int number = plat::SerialPortNumber(portName != nullptr ? portName : "");
    std::unique_ptr<plat::SerialDevice> device;
    if (number == 0 || m_backend == nullptr || m_backend->Open(number, device) != plat::SerialOpenResult::Ok) {
        return false;
    }
    std::lock_guard lock(m_lock);
    m_device = std::move(device);
    return true;
}

void CSerialLine::Close() {
    std::shared_ptr<plat::SerialDevice> device;
    {
        std::lock_guard lock(m_lock);
        // Moved out under the lock and finished outside it, so IsOpen and Device do not block
        // during the purge and the settling wait.
        device = std::move(m_device);
    }
    // With nothing open there is no settling wait, so a first Open or a second Close returns at
    // once.
    if (device == nullptr) {
        return;
    }
    device->Purge();
    device.reset(); // closed here unless a worker still holds it
    plat::Sleep(m_timings.closeSettleMs);
}

bool CSerialLine::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_device != nullptr;
}

std::shared_ptr<plat::SerialDevice> CSerialLine::Device() const {
    std::lock_guard lock(m_lock);
    return m_device;
}

int CSerialLine::EnumeratePorts() {
    if (m_enumerated || m_backend == nullptr) {
        return static_cast<int>(m_names.size());
    }
    m_enumerated = true;
    for (int n = 1; n <= plat::kMaxSerialPorts; ++n) {
        std::unique_ptr<plat::SerialDevice> device;
        const plat::SerialOpenResult result = m_backend->Open(n, device);
        // A refused or unconfigurable port still exists, so it is listed too. A device that did
        // open is closed again at the end of each pass.
        if (result == plat::SerialOpenResult::Ok || result == plat::SerialOpenResult::AccessDenied ||
            result == plat::SerialOpenResult::SettingsFailed) {
            m_names.push_back(plat::SerialPortName(n));
        }
    }
    return static_cast<int>(m_names.size());
}

const char* CSerialLine::GetPortName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_names.size()) {
        return nullptr;
    }
    // The pointer belongs to m_names and stays good for the object's life, as the list is filled
    // only once.
    return m_names[static_cast<size_t>(index)].c_str();
}

int CSerialLine::TestModem(const char* portName) {
    const int number = plat::SerialPortNumber(portName != nullptr ? portName : "");
    if (number == 0 || m_backend == nullptr) {
        return kNoSuchPort;
    }
    std::unique_ptr<plat::SerialDevice> device;
    switch (m_backend->Open(number, device)) {
    case plat::SerialOpenResult::Ok:
        break;
    case plat::SerialOpenResult::NoSuchPort:
        return kNoSuchPort;
    case plat::SerialOpenResult::AccessDenied:
        return kAccessDenied;
    case plat::SerialOpenResult::SettingsFailed:
        return kSettingsFailed;
    case plat::SerialOpenResult::Failed:
        return kOpenFailed;
    }
    static const uint8_t kAt[] = {'A', 'T', '\r'};
    if (device->Write(kAt, sizeof kAt, m_timings.testWriteMs) != static_cast<long>(sizeof kAt)) {
        return kWriteFailed;
    }
    for (int poll = 0; poll < m_timings.testPolls; ++poll) {
        plat::Sleep(m_timings.testPollMs);
        size_t waiting = 0;
        if (!device->BytesWaiting(waiting)) {
            return kStatusFailed;
        }
        // Too short for a full reply, so polling goes on: "OK\r\n" has 4 bytes and waits,
        // "\r\nOK\r\n" has 6 and is read. A line that stays below 5 bytes ends as kNoAnswer.
        if (waiting < 5) {
            continue;
        }
        char answer[68] = {};
        const long n = device->Read(reinterpret_cast<uint8_t*>(answer), 67, m_timings.testReadMs);
        if (n <= 0) {
            return kReadFailed;
        }
        // Kept as text: a NUL from the line may not hide the rest.
        const std::string_view text(answer, static_cast<size_t>(n));
        return text.find("OK") != std::string_view::npos ? kModemOk : kAnswerWithoutOk;
    }
    return kNoAnswer;
}
