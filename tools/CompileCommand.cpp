// "delmaro-tool compile": the description compiler.
//
//   compile INPUT.xml OUTPUT
//
// reads a description in its XML form (tools/DescriptionFormat.md) and writes the compiled form
// that the framework loads. The output is written whole or not at all (COutputFile), so a failed
// run never leaves a partial description.
#include "COutputFile.h"
#include "DelmaroTool.h"
#include "DescriptionCompiler.h"

#include <string>
#include <vector>

namespace delmaro_tool {

int runCompile(std::span<const char* const> args) {
    if (args.size() != 2)
        return fail("usage: compile INPUT.xml OUTPUT");
    COutputFile output(args[1], "");
    const CInputFile inputs[] = {{args[0], "the input file"}};
    if (std::string error = checkOutput(output, inputs); !error.empty())
        return fail(error);
    std::string text, error;
    if (error = readWholeFile(args[0], "", text); !error.empty())
        return fail(error);
    std::vector<std::uint8_t> compiled;
    if (!compileDescription(text, compiled, error))
        return fail(std::string(args[0]) + ": " + error);
    if (error = output.write(compiled.data(), compiled.size()); !error.empty())
        return fail(error);
    return 0;
}

} // namespace delmaro_tool
