// A fresh interpreter context for unit tests, with the output channel captured in a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "basic/bic.h"
#include "basic/run.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "support/scratch.h"

class BicFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        context_ = std::make_unique<BIC>();
        previous_ = bic;
        bic = context_.get();
        bic->out.stream = std::tmpfile();
        bic->out.port = CHANNEL_NO_PORT;
        bic->in.port = bic->printer.port = bic->log.port = CHANNEL_NO_PORT;
        bic->interactive = 1;  // reports do not echo the line buffer
        SetRecoveryDepth(0);   // no handler runs in a fresh context (a test before may have left one)
        ForgetBreakTakenByHandler();   // nor has one taken a break
    }

    void TearDown() override
    {
        try {
            ClearSymbols(1);
        } catch (const BasicUnwind &) {
        }
        FreeStringTable();
        std::free(bic->ofmti);
        std::free(bic->ofmtr);
        std::free(bic->doubleTemp);
        std::free(bic->intTemp);
        if (bic->out.stream != nullptr)
            std::fclose(bic->out.stream);
        bic = previous_;
    }

    // Everything written on the output channel so far.
    std::string output() const
    {
        return scratch::stream_text(bic->out.stream);
    }

    // Runs the action, which must raise a run-time error; gives its number and message.
    static ::testing::AssertionResult raises(const std::function<void()> &action, int32_t number,
                                             const std::string &message)
    {
        bic->errn = 0;
        bic->errm[0] = '\0';
        try {
            action();
        } catch (const BasicUnwind &) {
            if (bic->errn != number)
                return ::testing::AssertionFailure() << "error " << bic->errn << " (" << bic->errm
                                                     << "), expected " << number;
            if (message != bic->errm)
                return ::testing::AssertionFailure() << "message '" << bic->errm << "', expected '"
                                                     << message << "'";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no error raised";
    }

    // Runs the action, whose preconditions must pass: it either ends normally or stops with error
    // 114 from its library operation, whatever status that gives (some have not landed yet).
    static ::testing::AssertionResult reaches_library(const std::function<void()> &action)
    {
        bic->errn = 0;
        bic->errm[0] = '\0';
        try {
            action();
        } catch (const BasicUnwind &) {
            if (bic->errn != 114)
                return ::testing::AssertionFailure() << "stopped before the library: error " << bic->errn << " ("
                                                     << bic->errm << ")";
        }
        return ::testing::AssertionSuccess();
    }

private:
    std::unique_ptr<BIC> context_;
    BIC *previous_ = nullptr;
};
