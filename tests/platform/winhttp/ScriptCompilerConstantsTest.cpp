#include <gtest/gtest.h>

#include <duktape.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// The size of the bytecode the engine compiles from script.
std::size_t bytecodeSize(const std::string& script)
{
    const std::unique_ptr<duk_context, void (*)(duk_context*)> heap(duk_create_heap_default(), duk_destroy_heap);
    duk_context* context = heap.get();
    duk_push_lstring(context, script.data(), script.size());
    duk_push_string(context, "constants.js");
    if (duk_pcompile(context, 0) != 0) {
        ADD_FAILURE() << duk_safe_to_string(context, -1);
        return 0;
    }
    duk_dump_function(context);
    duk_size_t size = 0;
    duk_get_buffer(context, -1, &size);
    return size;
}

// Three hundred distinct constants: more than the compiler looks through.
std::string manyOtherConstants()
{
    std::string list;
    for (int i = 0; i < 300; ++i) list += "'other" + std::to_string(i) + "', ";
    return list;
}

// shape with every $1 made first and every $2 second.
std::string replaced(std::string shape, const std::string& first, const std::string& second)
{
    for (auto [mark, value] : {std::pair{"$1", &first}, std::pair{"$2", &second}}) {
        for (std::size_t at = shape.find(mark); at != std::string::npos; at = shape.find(mark, at + value->size())) {
            shape.replace(at, 2, *value);
        }
    }
    return shape;
}

// A function that names a value again gets no second constant for it, whatever
// lies between: the compiler's filter in front of its constant lookup never
// hides a constant it has. (A value and a distinct one of the same size must
// compile to more bytecode than the value twice.)
TEST(ScriptCompilerConstantsTest, AValueNamedAgainSharesItsConstant)
{
    const std::string others = manyOtherConstants();
    const std::string shapes[] = {
        "function f() { return [$1, $2]; }",
        "function f() { return [$1, " + others + "$2]; }",
        // An inner function with constants of its own in between.
        "function f() { var a = $1; function g() { return [" + others + "$1]; } return [a, g, $2]; }",
        "var first = $1; var list = [" + others + "]; var second = $2;",
    };
    const struct {
        const char* value;
        const char* distinctOfTheSameSize;
    } values[] = {
        {"'shared'", "'others'"},
        {"0.5", "0.25"},
        {"-0", "0.5"},
        {"0/0", "0.5"},
        {"1e21", "1e22"},
    };
    for (const std::string& shape : shapes) {
        for (const auto& value : values) {
            EXPECT_LT(bytecodeSize(replaced(shape, value.value, value.value)),
                      bytecodeSize(replaced(shape, value.value, value.distinctOfTheSameSize)))
                << shape.substr(0, 60) << " with " << value.value;
        }
    }
}

}  // namespace
