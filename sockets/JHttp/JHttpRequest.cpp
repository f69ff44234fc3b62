/*
 * Turns a request into its wire stream in three steps that must run in order. _frameBody fixes the
 * framing headers and method, _writeHead renders the head into a store using them, and
 * createReader puts a block reader over that head in front of the body, raw or through a chunked
 * encoder. Because _frameBody edits _headers and _method, createReader changes the request itself.
 */
#include "sockets/JHttp/JHttpRequest.h"

#include <new>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/JHttp/JHttpChunkedStreamEncoder.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"
#include "sockets/JScheduler/Readers/JAsyncCompositeReader.h"

namespace sockets::jhttp {

using jscheduler::IAsyncSourceReader;
using jscheduler::JAsyncBlockReader;
using jscheduler::JAsyncCompositeReader;

QvResult JHttpRequest::_frameBody(bool& chunked)
{
    JHttpHeaderInterpreter headers(_headers);
    chunked = false;
    // Without a body, only POST, PUT and PATCH get an explicit zero length; other methods get no
    // framing header.
    if (!_body) {
        if (_method == u"POST" || _method == u"PUT" || _method == u"PATCH")
            headers.set(u"Content-Length", u"0");
        return QvResult(QvError::eNoError);
    }
    uint64 length = 0;
    QvResult result = _body->getSize(length);
    // A body reader answering eNotFound for its size is taken as a length not known, which selects
    // chunked framing.
    if (result.getCode() == QvError::eNotFound) {
        chunked = true;
        headers.set(u"Transfer-Encoding", u"chunked");
    } else if (result.failed()) {
        return QvResult::errorReturned(result, QV_LOCATION);
    } else {
        // set replaces any Content-Length already in the list, e.g. a 300-byte body gives
        // "Content-Length: 300".
        headers.set(u"Content-Length", QvString(length));
    }
    // A GET with a chunked or non-empty body is sent as POST; a GET whose body reports size 0
    // stays GET.
    if ((chunked || length != 0) && _method == u"GET") _method = u"POST";
    return QvResult(QvError::eNoError);
}

QvResult JHttpRequest::_writeHead(QvMemStore& store)
{
    QvMemWriter writer(store);
    // "GET", "/a?b=1" and "HTTP/1.1" give "GET /a?b=1 HTTP/1.1\r\n".
    const QvString requestLine = _method + u" " + _target + u" " + _version + u"\r\n";
    QvResult result = JHttpUtil::writeUtf8(requestLine, writer);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = JHttpHeaderInterpreter(_headers).write(writer);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // This empty line ends the head, after the last header's own line end.
    result = JHttpUtil::writeUtf8(u"\r\n", writer);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JHttpRequest::createReader(std::shared_ptr<IAsyncSourceReader>& reader)
{
    bool chunked = false;
    QvResult result = _frameBody(chunked);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    QvMemStore head;
    result = _writeHead(head);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // The nothrow form lets a failed allocation be answered as eNoMemory instead of throwing.
    std::shared_ptr<JAsyncBlockReader> headReader(new (std::nothrow) JAsyncBlockReader);
    if (!headReader) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // A 10000-byte head is served as blocks of 4096, 4096 and 1808 bytes.
    result = headReader->setData(head, kHeadBlockSize);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    if (!_body) {
        reader = std::move(headReader);
        return QvResult(QvError::eNoError);
    }

    std::shared_ptr<JAsyncCompositeReader> composite(new (std::nothrow) JAsyncCompositeReader);
    if (!composite) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // The head reader is added first, so the composite yields the whole head before any body byte.
    result = composite->addReader(std::move(headReader));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    if (chunked) {
        std::shared_ptr<JHttpChunkedStreamEncoder> encoder(new (std::nothrow) JHttpChunkedStreamEncoder);
        if (!encoder) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        result = encoder->init(_body);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        result = composite->addReader(std::move(encoder));
    } else {
        // The body reader is added by shared pointer, not moved out, so getBody still returns it
        // afterwards.
        result = composite->addReader(_body);
    }
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    reader = std::move(composite);
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jhttp
