// The archive writer: turns a list of entries into the bytes of one archive, any version
// from 0 to the newest. The layout is described in QzaWriter.h; the records, the name
// encoding, the key and the scrambling come from the engine's own format unit, so the writer
// and the reader cannot drift apart.
#include "QzaWriter.h"

#include <cstring>
#include <memory>

#include "QzArchiveCompress.h"
#include "QzArchiveFormat.h"

namespace {

// ---- The tree ---------------------------------------------------------------------------

struct Node {
    std::string name;                  // stored spelling
    std::vector<unsigned char> upper;  // encoded upper-case copy, units x 4 bytes
    // Holds the units, parity and length from EncodeArchiveName. Units and parity go into the name
    // table, and the length, together with upper, decides equality in FindChild.
    EncodedArchiveName encoded{};
    bool isDirectory = false;
    bool explicitEntry = false;        // named by an entry, not only made as a parent
    const QzaEntry* entry = nullptr;   // times, attributes and data; null for made parents
    std::vector<std::unique_ptr<Node>> children;

    // Filled while laying out.
    uint32_t nameAddress = 0;
    uint32_t directoryAddress = 0;     // directories: their record in the directory table
    uint32_t dataAddress = 0;          // files: from dataStartAddress
    // Stays kArchiveNone while the file is stored uncompressed. It is set to the block's size when
    // compression pays.
    uint32_t pressDataSize = kArchiveNone;
    std::vector<unsigned char> block;  // files stored compressed
};

// Sets error only when the caller gave one, and always returns false, so callers can return its
// result directly.
bool Fail(std::string* error, const std::string& text)
{
    if (error != nullptr) *error = text;
    return false;
}

// The longest name, 262136 bytes, plus the 4 bytes MakeNode adds, gives 262140 = 65535 × 4, the
// most a 16-bit unit count can cover.
constexpr size_t kMaxNameLength = 0xFFFFu * 4u - 4u;  // units is a 16-bit count

// Splits a path at '/' and '\\'; a trail byte that happens to be 0x5C is not a separator.
std::vector<std::string> SplitPath(const std::string& path, ArchiveCharset charset, bool split)
{
    std::vector<std::string> parts;
    if (!split) {
        parts.push_back(path);
        return parts;
    }
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<unsigned char>(path[i]);
        // A lead byte takes the next byte with it, even one equal to '/' or '\\'. A lead byte at
        // the very end is kept alone.
        if (IsArchiveLeadByte(charset, b) && i + 1 < path.size()) {
            current += path[i];
            current += path[i + 1];
            ++i;
            continue;
        }
        if (b == '/' || b == '\\') {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += path[i];
    }
    parts.push_back(current);
    return parts;
}

// Why a name cannot be stored as one plain file name, or empty when it can.
std::string NameProblem(const std::string& name, ArchiveCharset charset)
{
    if (name.empty()) return "empty name";
    if (name == "." || name == "..") return "name \"" + name + "\" is not allowed";
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (IsArchiveLeadByte(charset, b)) {
            // A lead byte at the end, or before a NUL, has no trail byte to pair with.
            if (i + 1 >= name.size() || name[i + 1] == '\0') return "a lead byte without its trail byte";
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) return "a control byte in the name";
        if (std::strchr("<>:\"|?*", b) != nullptr) return std::string("the character '") + char(b) + "' in the name";
    }
    return std::string();
}

// A linear scan. Two names are the same child when their encoded lengths and upper-case copies
// match, so spellings that share an upper-case copy land on one node.
Node* FindChild(Node* directory, const Node& probe)
{
    for (auto& child : directory->children) {
        if (child->encoded.length == probe.encoded.length && child->upper == probe.upper) return child.get();
    }
    return nullptr;
}

// upper is given the name's size plus 4 bytes for EncodeArchiveName to write into. It is then cut
// to units × 4, the size the name table records.
bool MakeNode(const std::string& name, ArchiveCharset charset, Node* node, std::string* error)
{
    if (name.size() > kMaxNameLength) return Fail(error, "name too long for the format: " + name.substr(0, 64) + "...");
    node->name = name;
    node->upper.assign(name.size() + 4, 0);
    node->encoded = EncodeArchiveName(name.data(), name.size(), charset, node->upper.data());
    node->upper.resize(node->encoded.units * 4u);
    return true;
}

// Walks the path one part at a time from the root, making missing folders on the way, and the last
// part's node gets the entry. Nodes point into the caller's entries, so those must outlive the
// tree.
bool AddEntry(Node* root, const QzaEntry& entry, const QzaWriteOptions& options, ArchiveCharset charset,
              std::string* error)
{
    const std::vector<std::string> parts = SplitPath(entry.path, charset, options.splitPaths);
    Node* directory = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (options.checkNames) {
            const std::string problem = NameProblem(parts[i], charset);
            if (!problem.empty()) return Fail(error, "\"" + entry.path + "\": " + problem);
        }
        // A node is built for every part so FindChild can compare encoded names. It is dropped
        // when a match already exists.
        auto node = std::make_unique<Node>();
        if (!MakeNode(parts[i], charset, node.get(), error)) return false;
        Node* existing = FindChild(directory, *node);
        if (!last) {
            // A missing folder on the way is made as a parent, with no entry, so its record gets
            // zero attributes and times.
            if (existing == nullptr) {
                node->isDirectory = true;
                existing = node.get();
                directory->children.push_back(std::move(node));
            } else if (!existing->isDirectory) {
                return Fail(error, "\"" + entry.path + "\": \"" + parts[i] + "\" is a file, not a folder");
            }
            directory = existing;
            continue;
        }
        if (existing != nullptr) {
            // A folder first made as a parent may be named by its own entry later, once.
            if (entry.isDirectory && existing->isDirectory && !existing->explicitEntry) {
                existing->explicitEntry = true;
                existing->entry = &entry;
                return true;
            }
            return Fail(error, "\"" + entry.path + "\": two entries of the same name");
        }
        node->isDirectory = entry.isDirectory;
        node->explicitEntry = true;
        node->entry = &entry;
        directory->children.push_back(std::move(node));
    }
    return true;
}

// ---- Layout -----------------------------------------------------------------------------

struct Layout {
    std::vector<Node*> fileOrder;       // file table order: the root, then each directory's entries
    std::vector<Node*> directoryOrder;  // directory table order, root first
    uint64_t nameTableSize = 0;
};

// Works breadth first. fileOrder is the root and then the children of each directory, taken in
// directoryOrder, so each directory's children sit side by side. Indices are used because
// directoryOrder grows during the loop, and push_back would invalidate iterators.
void LayOut(Node* root, Layout* layout)
{
    layout->fileOrder.push_back(root);
    layout->directoryOrder.push_back(root);
    for (size_t d = 0; d < layout->directoryOrder.size(); ++d) {
        Node* directory = layout->directoryOrder[d];
        for (auto& child : directory->children) {
            layout->fileOrder.push_back(child.get());
            if (child->isDirectory) layout->directoryOrder.push_back(child.get());
        }
    }
    for (size_t d = 0; d < layout->directoryOrder.size(); ++d) {
        // Directory records are numbered in directoryOrder, root first at 0.
        layout->directoryOrder[d]->directoryAddress = static_cast<uint32_t>(d * kArchiveDirectorySize);
    }
    for (Node* node : layout->fileOrder) {
        node->nameAddress = static_cast<uint32_t>(layout->nameTableSize);
        // Each name entry is the head plus twice upper.size(): room for the upper-case copy and
        // the stored spelling.
        layout->nameTableSize += kArchiveNameEntryHead + 2u * node->upper.size();
    }
}

// Compresses the files (when asked and when it pays) and gives every file its place in the
// data area. False when the data area outgrows 32-bit offsets.
bool PlaceData(const Layout& layout, const QzaWriteOptions& options, uint64_t* dataSize, std::string* error)
{
    // total only feeds the progress callback.
    uint64_t total = 0;
    for (Node* node : layout.fileOrder) {
        if (!node->isDirectory && node->entry != nullptr) total += node->entry->data.size();
    }
    uint64_t done = 0;
    uint64_t offset = 0;
    // Versions below 2 cannot hold compressed data, so the option is ignored for them.
    const bool compress = options.compress && options.version >= 2;
    for (Node* node : layout.fileOrder) {
        if (node->isDirectory) continue;
        const std::vector<unsigned char>& data = node->entry->data;
        // Sizes must fit a 32-bit record field.
        if (data.size() > 0xFFFFFFFFu) return Fail(error, "\"" + node->entry->path + "\" is larger than 4 GiB");
        node->pressDataSize = kArchiveNone;
        if (compress && !data.empty()) {
            node->block.resize(CompressedBlockBound(data.size()));
            const int64_t size = EncodeCompressedBlock(data.data(), data.size(), node->block.data());
            // A block is kept only when strictly smaller. For example, 1000 bytes that come out at
            // 1000 or more stay uncompressed, and the block's memory is released.
            if (size > 0 && static_cast<uint64_t>(size) < data.size()) {
                node->block.resize(static_cast<size_t>(size));
                node->pressDataSize = static_cast<uint32_t>(size);
            } else {
                std::vector<unsigned char>().swap(node->block);
            }
        }
        // Files are packed back to back in fileOrder, with offsets counted from dataStartAddress.
        node->dataAddress = static_cast<uint32_t>(offset);
        offset += node->pressDataSize != kArchiveNone ? node->pressDataSize : data.size();
        if (offset > 0xFFFFFFFFu) return Fail(error, "the archive would be larger than 4 GiB");
        done += data.size();
        if (options.progress != nullptr) options.progress(done, total, options.progressContext);
    }
    *dataSize = offset;
    return true;
}

}  // namespace

// Builds the tree, lays out names, tables and data, and writes the bytes. It scrambles them in
// place last, so every table is first written in plain form.
bool WriteQzaArchive(const std::vector<QzaEntry>& entries, const QzaWriteOptions& options,
                     std::vector<unsigned char>* out, std::string* error)
{
    if (out == nullptr) return Fail(error, "no output buffer");
    if (options.version < 0 || options.version > kArchiveNewestVersion) {
        return Fail(error, "version " + std::to_string(options.version) + " is not one of 0 to " +
                               std::to_string(kArchiveNewestVersion));
    }
    const int version = options.version;
    // A code page is recorded only from version 4 on. Older versions use the default charset and
    // store 0.
    const ArchiveCharset charset =
        version >= 4 ? ArchiveCharsetFromCodePage(options.codePage) : CharsetDefault;

    Node root;
    root.isDirectory = true;
    // The root's node comes first in fileOrder, with an empty name.
    MakeNode(std::string(), charset, &root, error);  // the root's own entry has an empty name
    for (const QzaEntry& entry : entries) {
        if (!AddEntry(&root, entry, options, charset, error)) return false;
    }

    const size_t entrySize = ArchiveFileEntrySize(version);
    Layout layout;
    LayOut(&root, &layout);
    uint64_t dataSize = 0;
    if (!PlaceData(layout, options, &dataSize, error)) return false;

    ArchiveHeader header{};
    header.version = static_cast<uint16_t>(version);
    header.codePage = version >= 4 ? options.codePage : 0;
    header.fileTableStartAddress = 0;
    // The head block holds the name table from 0, then the file table, then the directory table.
    // The data follows the header and the head block. Example: a 96-byte name table and 3 file
    // records put the file table at 96 and the directory table at 96 + 3 × entrySize.
    const uint64_t fileTableStart = layout.nameTableSize;
    const uint64_t directoryTableStart = fileTableStart + layout.fileOrder.size() * entrySize;
    const uint64_t headSize = directoryTableStart + layout.directoryOrder.size() * kArchiveDirectorySize;
    const uint64_t headAddress = ArchiveHeaderSize(version);
    const uint64_t dataStart = headAddress + headSize;
    // Every address is a 32-bit field, so the whole archive must stay below 4 GiB.
    if (dataStart + dataSize > 0xFFFFFFFFu) return Fail(error, "the archive would be larger than 4 GiB");
    header.headSize = static_cast<uint32_t>(headSize);
    header.headAddress = static_cast<uint32_t>(headAddress);
    header.dataStartAddress = static_cast<uint32_t>(dataStart);
    header.fileTableStartAddress = static_cast<uint32_t>(fileTableStart);
    header.directoryTableStartAddress = static_cast<uint32_t>(directoryTableStart);

    std::vector<unsigned char>& bytes = *out;
    // The buffer is zero-filled, so any space the copies below do not reach stays zero.
    bytes.assign(static_cast<size_t>(dataStart + dataSize), 0);
    WriteArchiveHeader(header, bytes.data());
    unsigned char* block = bytes.data() + headAddress;

    // Name table: units, parity, upper-case copy, stored spelling.
    for (Node* node : layout.fileOrder) {
        unsigned char* p = block + node->nameAddress;
        WriteLe16(p, node->encoded.units);
        WriteLe16(p + 2, node->encoded.parity);
        std::memcpy(p + kArchiveNameEntryHead, node->upper.data(), node->upper.size());
        std::memcpy(p + kArchiveNameEntryHead + node->upper.size(), node->name.data(), node->name.size());
    }

    // File table, and the directory records that point into it.
    std::vector<uint32_t> entryAddress(layout.fileOrder.size());
    for (size_t i = 0; i < layout.fileOrder.size(); ++i) {
        Node* node = layout.fileOrder[i];
        const uint32_t address = static_cast<uint32_t>(i * entrySize);
        entryAddress[i] = address;
        ArchiveFileEntry record{};
        record.nameAddress = node->nameAddress;
        if (node->entry != nullptr) {
            record.attributes = node->entry->attributes;
            record.creationTime = node->entry->creationTime;
            record.lastAccessTime = node->entry->lastAccessTime;
            record.lastWriteTime = node->entry->lastWriteTime;
        }
        if (node->isDirectory) {
            // The node's kind decides the directory bit, whatever attributes the entry gave.
            record.attributes |= kArchiveDirectoryAttribute;
            // A directory's dataAddress points at its record in the directory table, and its sizes
            // are empty.
            record.dataAddress = node->directoryAddress;
            record.dataSize = 0;
            record.pressDataSize = kArchiveNone;
        } else {
            record.attributes &= ~kArchiveDirectoryAttribute;
            record.dataAddress = node->dataAddress;
            record.dataSize = static_cast<uint32_t>(node->entry->data.size());
            record.pressDataSize = node->pressDataSize;
        }
        WriteArchiveFileEntry(record, version, block + fileTableStart + address);
    }
    // Each directory's entries are contiguous: find where the first one landed.
    std::vector<ArchiveDirectory> records(layout.directoryOrder.size());
    {
        // Starts at 1 because fileOrder begins with the root's own record. LayOut appended
        // children directory by directory, so each directory's children fill the next
        // children.size() slots. Example: root holds folder A and file f, and A holds g. fileOrder
        // is root, A, f, g, so root's children start at index 1 and A's at 3.
        size_t index = 1;  // after the root's own entry
        for (size_t d = 0; d < layout.directoryOrder.size(); ++d) {
            Node* directory = layout.directoryOrder[d];
            records[d].fileHeadNum = static_cast<uint32_t>(directory->children.size());
            records[d].fileHeadAddress = static_cast<uint32_t>(index * entrySize);
            // The root's own record is first in the file table, and the root has no parent.
            if (d == 0) {
                records[d].directoryAddress = 0;
                records[d].parentDirectoryAddress = kArchiveNone;
            }
            for (size_t c = 0; c < directory->children.size(); ++c) {
                Node* child = directory->children[c].get();
                if (child->isDirectory) {
                    const size_t childIndex = child->directoryAddress / kArchiveDirectorySize;
                    // A directory record holds the file-table address of the entry that stands for
                    // it, at index + c, and its parent's directory record address.
                    records[childIndex].directoryAddress = entryAddress[index + c];
                    records[childIndex].parentDirectoryAddress = directory->directoryAddress;
                }
            }
            index += directory->children.size();
        }
    }
    for (size_t d = 0; d < records.size(); ++d) {
        WriteArchiveDirectory(records[d], block + directoryTableStart + d * kArchiveDirectorySize);
    }

    // Data area.
    for (Node* node : layout.fileOrder) {
        if (node->isDirectory) continue;
        unsigned char* p = bytes.data() + dataStart + node->dataAddress;
        if (node->pressDataSize != kArchiveNone) {
            std::memcpy(p, node->block.data(), node->block.size());
        } else if (!node->entry->data.empty()) {
            std::memcpy(p, node->entry->data.data(), node->entry->data.size());
        }
    }

    // Scrambling. Versions 0-4: the whole file by file offset. Version 5: the header from
    // position 0, the header block from 0, each file's stored bytes from its content size.
    ArchiveKey key;
    MakeArchiveKey(options.keyString, &key);
    // Scrambling runs only after every byte is in place, since it rewrites the buffer.
    if (version <= 4) {
        ScrambleArchiveBytes(bytes.data(), bytes.size(), key, 0);
    } else {
        ScrambleArchiveBytes(bytes.data(), headAddress, key, 0);
        ScrambleArchiveBytes(block, headSize, key, 0);
        for (Node* node : layout.fileOrder) {
            if (node->isDirectory) continue;
            const uint32_t contentSize = static_cast<uint32_t>(node->entry->data.size());
            const size_t stored = node->pressDataSize != kArchiveNone ? node->pressDataSize : contentSize;
            // In version 5 each file's scramble position starts at its content size, the
            // uncompressed size, even when a compressed block is stored.
            ScrambleArchiveBytes(bytes.data() + dataStart + node->dataAddress, stored, key, contentSize);
        }
    }
    return true;
}
