#include "disassemble.h"

#if defined(REVCHECK_HAVE_CAPSTONE)
#include <capstone/capstone.h>

int CanDisassemble() {
    return 1;
}

int Disassemble(const uint8_t* code, uint32_t size, std::vector<std::string>* lines) {
    lines->clear();
    csh handle;
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return 0;
    cs_insn* instructions = nullptr;
    size_t count = cs_disasm(handle, code, size, 0, 0, &instructions);
    uint32_t decoded = 0;
    for (size_t i = 0; i < count; i++) {
        std::string line = instructions[i].mnemonic;
        if (instructions[i].op_str[0]) line += std::string(" ") + instructions[i].op_str;
        lines->push_back(line);
        decoded += instructions[i].size;
    }
    if (count) cs_free(instructions, count);
    cs_close(&handle);
    return decoded == size;
}

#else

int CanDisassemble() {
    return 0;
}

int Disassemble(const uint8_t*, uint32_t, std::vector<std::string>* lines) {
    lines->clear();
    return 0;
}

#endif
