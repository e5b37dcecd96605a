// An interpreter context for front-end tests: feeds lines to the parser and shows trees as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/grammar.tab.hpp"
#include "basic/lexer.h"
#include "basic/line_entry.h"
#include "basic/commands.h"
#include "basic/tree.h"
#include "basic/workspace.h"
#include "support/bic_fixture.h"

class ParserFixture : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        bic->lineCapacity = 4;  // small, so that tests also grow the table
        AllocFastTab();
    }

    void TearDown() override
    {
        FreeTree(bic->immediateTree);
        bic->immediateTree = nullptr;
        FreeFastTab();
        BicFixture::TearDown();
    }

    // Puts the text (a line feed is added) in the line buffer and resets the lexer.
    static void set_line(const std::string &text)
    {
        std::string line = text + "\n";
        ASSERT_LT(line.size(), sizeof bic->line);
        std::memcpy(bic->line, line.c_str(), line.size() + 1);
        bic->lineEchoed = 0;
        bic->errorFlag = 0;
        LexReset();
    }

    // Parses one line as the read-eval loop does; gives yyparse's result.
    static int parse(const std::string &text)
    {
        FreeTree(bic->immediateTree);
        bic->immediateTree = nullptr;
        set_line(text);
        return yyparse();
    }

    static std::string print(const TreeNode *node)
    {
        char *buf = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buf, &size);
        PrintTree(f, node);
        std::fclose(f);
        std::string text(buf, size);
        std::free(buf);
        return text;
    }

    // The immediate statement of the last line, printed; "" when there is none.
    static std::string immediate()
    {
        return print(bic->immediateTree);
    }

    // A stored line as the listing shows it after the line number: indent, label, statement, comment.
    static std::string listed(int32_t n)
    {
        LineEntry *e = FindLine(n);
        if (e == nullptr || e->lineNumber != n)
            return "<no line>";
        std::string text;
        int tabs = e->indent / 8 - 1;
        for (int i = 0; i < tabs; ++i)
            text += '\t';
        text.append(static_cast<size_t>(e->indent % 8), ' ');
        text += print(e->label) + print(e->statement);
        if (e->comment != nullptr)
            text += e->comment;
        return text;
    }

    // The name of a stored line's label; "" when it has none.
    static std::string dump_label(int32_t n)
    {
        LineEntry *e = FindLine(n);
        if (e == nullptr || e->lineNumber != n || e->label == nullptr)
            return "";
        return e->label->args[0].text;
    }

    int32_t stored_lines() const
    {
        return bic->lineTable == nullptr ? 0 : bic->lineCount - 1;
    }

    // Output since the last call.
    std::string take_output()
    {
        std::string all = output();
        std::string fresh = all.substr(consumed_);
        consumed_ = all.size();
        return fresh;
    }

private:
    size_t consumed_ = 0;
};
