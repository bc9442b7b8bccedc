#include "core/answer.h"

#include <array>

#include "core/text_conversions.h"

Text composeAnswer(std::initializer_list<std::string_view> documents) {
    return joinTexts(std::array{AnswerHeader}, documents);
}
