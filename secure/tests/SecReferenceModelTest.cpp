// Every one of the 1764 registered scramblers, found through the GUID at its
// place in the registry, against the reference model of its class
// (SecReferenceModel.h). Catches a GUID table shifted against the classes,
// swapped addresser roles, a wrong scrambler order and tail mistakes, which
// round trips alone would miss.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "secure/tests/SecTestSupport.h"

namespace {
using sec_test::Owned;
using sec_test::SecureTest;
}  // namespace

class SecReferenceModel : public SecureTest {};

TEST_F(SecReferenceModel, EveryRegisteredScramblerComputesItsClassFormula)
{
    const size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 259, 1031};
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t n : lengths)
        inputs.push_back(sec_test::RandomBytes(n, uint32_t(0x5EC0 + n)));

    for (int number = 1; number <= kVeskSecureCount; ++number) {
        const sec_model::ClassId id = sec_model::ClassOfNumber(number);
        SCOPED_TRACE("registration number " + std::to_string(number) + " <" + std::to_string(id.a) + ", " +
                     std::to_string(id.b) + ", " + std::to_string(id.c) + ", " + std::to_string(id.d) + ">");
        Owned<IGSecure> secure = Find(number);
        ASSERT_NE(secure.get(), nullptr);
        for (const std::vector<uint8_t>& input : inputs) {
            SCOPED_TRACE("length " + std::to_string(input.size()));
            ASSERT_EQ(Run(secure.get(), true, input), sec_model::Encode(id, input));
            ASSERT_EQ(Run(secure.get(), false, input), sec_model::Decode(id, input));
        }
    }
}
