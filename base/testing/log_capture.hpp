// Collects the records written through the logging facade, for tests. The
// first capture registers a collecting logger as the process's logger, so a
// test program that uses it registers no other.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace base::testing {

struct CapturedRecord {
    log::Level level;
    std::string target;
    std::string message;
};

class CollectingLogger final : public log::Logger {
public:
    [[nodiscard]] bool enabled(log::Level, std::string_view) const override { return true; }
    void log(const log::Record& record) override {
        std::lock_guard guard(lock_);
        if (collecting_) records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    void flush() override {}

    void start() {
        std::lock_guard guard(lock_);
        records_.clear();
        collecting_ = true;
    }
    void stop() {
        std::lock_guard guard(lock_);
        collecting_ = false;
    }
    std::vector<CapturedRecord> records() const {
        std::lock_guard guard(lock_);
        return records_;
    }

    static CollectingLogger& instance() {
        static CollectingLogger* logger = [] {
            auto* made = new CollectingLogger;  // lives as long as the process, as the facade requires
            const bool registered = log::set_logger(*made, log::LevelFilter::Trace);
            EXPECT_TRUE(registered) << "another logger was registered before the log capture";
            return made;
        }();
        return *logger;
    }

private:
    mutable std::mutex lock_;
    std::vector<CapturedRecord> records_;
    bool collecting_ = false;
};

// Collects every record while it lives.
class LogCapture {
public:
    LogCapture() { CollectingLogger::instance().start(); }
    ~LogCapture() { CollectingLogger::instance().stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<CapturedRecord> records() const { return CollectingLogger::instance().records(); }

    // Each record as "{target}: {message}".
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const CapturedRecord& r : records()) out.push_back(r.target + ": " + r.message);
        return out;
    }
    // The records at one level, as lines.
    [[nodiscard]] std::vector<std::string> lines_at(log::Level level) const {
        std::vector<std::string> out;
        for (const CapturedRecord& r : records())
            if (r.level == level) out.push_back(r.target + ": " + r.message);
        return out;
    }
};

}  // namespace base::testing
