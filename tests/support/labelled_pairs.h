#pragma once
// The labelled pairs of segments and result texts that the reworded-copy measure was chosen on
// (pairs.tsv beside the project: id, kind, segment, result text, label; UTF-8, tab-separated, a
// header line, no quoting). Read by the tests and the benchmark, which skip without them.

#include "text/codepage.h"
#include "text/gbk_text.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct LabelledPair {
    std::string id;   // "d0001"
    std::string kind; // literal, reworded-third, reworded-half, topic, unrelated
    GbkText segment;
    GbkText result;
};

// The pairs of the file, texts in code page 936; none when the file cannot be read.
inline std::vector<LabelledPair> readLabelledPairs(const std::string& path) {
    std::vector<LabelledPair> pairs;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            fields.push_back(cell);
        }
        if (fields.size() >= 4) {
            pairs.push_back({fields[0], fields[1], utf8ToGbk(fields[2]), utf8ToGbk(fields[3])});
        }
    }
    return pairs;
}
