#include "fuzz_host.h"

#include <cstdio>

#include <ez80-plugins/pagewarden.h>

namespace fuzz {

namespace {
constexpr size_t kMaxArmed = 8;
}

std::string describe(const std::vector<HostCall>& calls) {
    std::string text;
    char line[96];
    for (const HostCall& c : calls) {
        const char fn = c.fn == Slot::A ? 'A' : 'B';
        if (c.kind == HostCall::Kind::Fault) {
            std::snprintf(line, sizeof line, "  fault%c 0x%08x\n", fn, c.address);
        } else {
            std::snprintf(line, sizeof line, "  bus%c   0x%08x data=0x%08x flags=0x%08x\n", fn, c.address, c.data,
                          c.flags);
        }
        text += line;
    }
    return text.empty() ? "  (no calls)\n" : text;
}

FuzzHost::FuzzHost(const MmuScenario& s, MmuTarget& target)
    : memory(s.fill), bus_{s.bus[0], s.bus[1]}, fault_result_(s.fault_result), target_(target) {}

uint32_t FuzzHost::bus(Slot fn, uint32_t address, uint32_t data, uint32_t flags) {
    calls.push_back({HostCall::Kind::Bus, fn, address, data, flags});
    const BusSetup& b = setup(fn);
    const uint32_t churn = ++counter_ * 0x9E3779B1u;
    uint32_t result;
    if (flags & ACC_READ) {
        switch (b.mode) {
            case BusMode::Floating:
                result = 0xFFFFFFFFu;
                break;
            case BusMode::Garbage:
                result = ((b.noise ^ churn) & ~0xFFu) | memory.read8(address);
                break;
            case BusMode::Plain:
            default:
                result = (b.noise & ~0xFFu) | memory.read8(address);
                break;
        }
    } else {
        if (b.mode != BusMode::Floating) {
            memory.write8(address, static_cast<uint8_t>(data));
        }
        result = b.mode == BusMode::Garbage ? b.write_result ^ churn : b.write_result;
    }
    act();
    return result;
}

uint32_t FuzzHost::fault(Slot fn, uint32_t address) {
    calls.push_back({HostCall::Kind::Fault, fn, address, 0, 0});
    act();
    return fault_result_;
}

void FuzzHost::arm(const Action& action) {
    if (armed_.size() < kMaxArmed) {
        armed_.push_back(action);
    }
}

void FuzzHost::act() {
    const size_t index = calls.size() - 1;
    for (const Action& a : armed_) {
        if (a.at_call != index) {
            continue;
        }
        switch (a.kind) {
            case ActionKind::Rebind:
                target_.bind(slot_from(a.arg1 & 0xFF), slot_from((a.arg1 >> 8) & 0xFF));
                break;
            case ActionKind::SetLane:
                target_.control(a.arg1, a.arg2, ACC_CTRL);
                break;
            case ActionKind::PokeMemory:
                memory.write8(a.arg1, static_cast<uint8_t>(a.arg2));
                break;
        }
    }
}

}  // namespace fuzz
