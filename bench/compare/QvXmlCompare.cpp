// The qvxml archive against libxml2 on the same document: saving (libxml2 writes the
// same elements and texts with its text writer from a ready list) and loading
// (libxml2 parses into its tree and the tree is walked), plus expat's parse alone
// as a reference. The heap is warmed first, as in a long-running process.

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <string>
#include <vector>

#include "bench/QvXMLSampleRecords.h"
#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr int kRecords = 1000;
// Bytes in front of the document text in the block: its big-endian byte count.
constexpr std::size_t kCountBytes = 4;

void saveProject(const QvContainer& container, QvMemBlock& block)
{
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    archive.save(container, writer);
}

// One step of writing the document: an element opens, a text, or an element closes.
struct WriteStep
{
    enum Kind { Open, Text, Close } kind;
    std::string text;
};

// The steps that write the project's document, taken from the document itself.
std::vector<WriteStep> stepsOf(const char* text, std::size_t length)
{
    std::vector<WriteStep> steps;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &steps);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            static_cast<std::vector<WriteStep>*>(data)->push_back({WriteStep::Open, name});
        },
        [](void* data, const XML_Char*) { static_cast<std::vector<WriteStep>*>(data)->push_back({WriteStep::Close, {}}); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int count) {
        auto& list = *static_cast<std::vector<WriteStep>*>(data);
        if (!list.empty() && list.back().kind == WriteStep::Text) list.back().text.append(chars, static_cast<std::size_t>(count));
        else list.push_back({WriteStep::Text, std::string(chars, static_cast<std::size_t>(count))});
    });
    XML_Parse(parser, text, static_cast<int>(length), 1);
    XML_ParserFree(parser);
    return steps;
}

void savePeer(const std::vector<WriteStep>& steps, xmlBufferPtr buffer)
{
    xmlBufferEmpty(buffer);
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(writer, "1.0", nullptr, nullptr);
    for (const WriteStep& step : steps) {
        const auto* text = reinterpret_cast<const xmlChar*>(step.text.c_str());
        if (step.kind == WriteStep::Open) xmlTextWriterStartElement(writer, text);
        else if (step.kind == WriteStep::Text) xmlTextWriterWriteString(writer, text);
        else xmlTextWriterFullEndElement(writer);
    }
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
}

std::size_t walkTree(const xmlNode* node)
{
    std::size_t sum = 0;
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE && node->content != nullptr) sum += xmlStrlen(node->content);
        sum += walkTree(node->children);
    }
    return sum;
}

} // namespace

int main()
{
    // glibc adapts its limits only to blocks up to 32 MB: a larger one would leave them as they start.
    qvbench::warmHeap(size_t{24} << 20);
    xmlInitParser();
    QvContainer source;
    qvbench::fillSampleRecords(source, kRecords);
    QvMemBlock block;
    saveProject(source, block);
    const char* documentText = reinterpret_cast<const char*>(block.getData()) + kCountBytes;
    const std::size_t documentLength = block.getSize() - kCountBytes;
    const std::vector<WriteStep> steps = stepsOf(documentText, documentLength);
    xmlBufferPtr peerBuffer = xmlBufferCreate();
    const std::string work = "qvxml " + std::to_string(kRecords) + " records (" + std::to_string(documentLength / 1024) + " KB)";

    constexpr int kRepeats = 10;
    qvbench::printRow(qvbench::compare(work + " save",
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) saveProject(source, block);
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) savePeer(steps, peerBuffer);
                                       }),
                      "libxml2");
    volatile std::size_t sink = 0;
    const auto loadProject = [&] {
        for (int i = 0; i < kRepeats; ++i) {
            QvContainer container;
            QvMemReader reader(block);
            QvXMLArchive archive(container.getAllocator());
            sink = sink + static_cast<std::size_t>(archive.load(container, reader).getCode());
        }
    };
    qvbench::printRow(qvbench::compare(work + " load", loadProject,
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               xmlDocPtr document = xmlReadMemory(documentText, static_cast<int>(documentLength),
                                                                                  nullptr, "UTF-8", 0);
                                               sink = sink + walkTree(xmlDocGetRootElement(document));
                                               xmlFreeDoc(document);
                                           }
                                       }),
                      "libxml2");
    qvbench::printRow(qvbench::compare(work + " load", loadProject,
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               XML_Parser parser = XML_ParserCreate("UTF-8");
                                               XML_Parse(parser, documentText, static_cast<int>(documentLength), 1);
                                               XML_ParserFree(parser);
                                           }
                                       }),
                      "expat parse");
    xmlBufferFree(peerBuffer);
    xmlCleanupParser();
    return 0;
}
