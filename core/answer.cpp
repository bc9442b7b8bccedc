#include "core/answer.h"

Text composeAnswer(std::initializer_list<std::string_view> documents) {
    std::size_t length = AnswerHeader.size();
    for (std::string_view document : documents) length += document.size();
    Text answer;
    answer.reserve(length);
    answer += AnswerHeader;
    for (std::string_view document : documents) answer += document;
    return answer;
}
