// Static checks of the Windows PowerShell programs of the bundle. No PowerShell
// runs on the build machines, so the programs are parsed with the PowerShell
// grammar and checked against what the console reads of them.
//
//   node powershell-checks.mjs <node_modules parent> <source root> <check> [program folder]
//   checks: syntax, safety, runners, contract, remediation, tasks; the folder defaults to resources/Windows.

import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';

// The optimising compiler spends seconds on the grammar's WebAssembly; the
// baseline compiler parses these few files at once.
v8.setFlagsFromString('--liftoff-only');

const [toolDir, sourceRoot, check, folder] = process.argv.slice(2);
if (!toolDir || !sourceRoot || !check) {
    console.error('usage: powershell-checks.mjs <tool dir> <source root> <syntax|safety|runners|contract>');
    process.exit(2);
}
const require = createRequire(path.join(toolDir, 'package.json'));
const { Parser, Language } = require('web-tree-sitter');

const windowsDir = folder ? path.resolve(folder) : path.join(sourceRoot, 'resources', 'Windows');
const diagnosticFiles = ['Core.psm1', 'DirectDiagnostics.ps1',
    ...fs.readdirSync(windowsDir).filter((name) => name.endsWith('Collector.psm1')).sort()];
const allFiles = fs.readdirSync(windowsDir).filter((name) => /\.(ps1|psm1)$/.test(name)).sort();
const runnerMarkers = {
    'DirectDiagnostics.ps1': 'OV_DIAGNOSTIC ',
    'DirectRemediation.ps1': 'OV_REMEDIATION ',
    'DirectScheduledTasks.ps1': 'OV_TASKS ',
};

const problems = [];
const problem = (file, node, text) => {
    const where = node ? `:${node.startPosition.row + 1}` : '';
    problems.push(`${file}${where}: ${text}`);
};

await Parser.init();
const language = await Language.load(require.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
const parser = new Parser();
parser.setLanguage(language);

const trees = new Map();
function tree(file) {
    if (!trees.has(file)) {
        const text = fs.readFileSync(path.join(windowsDir, file), 'utf8');
        trees.set(file, { text, root: parser.parse(text).rootNode });
    }
    return trees.get(file);
}

// Every node below and including `node`, in document order (kept per node).
const walkedByTree = new Map();
function walk(node) {
    if (!walkedByTree.has(node.tree)) walkedByTree.set(node.tree, new Map());
    const walked = walkedByTree.get(node.tree);
    const key = `${node.startIndex}:${node.endIndex}:${node.type}`;
    if (walked.has(key)) return walked.get(key);
    const nodes = [];
    const cursor = node.walk();
    for (;;) {
        nodes.push(cursor.currentNode);
        if (cursor.gotoFirstChild()) continue;
        while (!cursor.gotoNextSibling()) {
            if (!cursor.gotoParent()) {
                cursor.delete();
                walked.set(key, nodes);
                return nodes;
            }
        }
    }
}

function ancestors(node) {
    const list = [];
    for (let current = node.parent; current; current = current.parent) list.push(current);
    return list;
}

const lower = (text) => text.toLowerCase();

// Command names as written, with their nodes.
function commands(root) {
    const found = [];
    for (const node of walk(root)) {
        if (node.type !== 'command') continue;
        const name = node.children.find((child) => child.type === 'command_name' || child.type === 'command_name_expr');
        if (name) found.push({ node, name: name.text, invoked: node.children.some((child) => child.type === 'command_invokation_operator') });
    }
    return found;
}

function stringValue(node) {
    const text = node.text;
    if (/^'.*'$/s.test(text)) return text.slice(1, -1).replace(/''/g, "'");
    if (/^".*"$/s.test(text)) return text.slice(1, -1);
    return text;
}

function checkSyntax() {
    for (const file of allFiles) {
        const { text, root } = tree(file);
        if (/[^\x09\x0a\x0d\x20-\x7e]/.test(text)) problem(file, null, 'holds characters outside plain ASCII');
        if (text.includes('\r')) problem(file, null, 'uses carriage returns');
        for (const node of walk(root)) {
            if (node.type === 'ERROR' || node.isMissing) problem(file, node, `does not parse near ${JSON.stringify(node.text.slice(0, 60))}`);
            // Windows PowerShell 5.1 knows no pipeline chains, null-coalescing or ternary operators.
            if (node.type === 'pipeline_chain_tail') problem(file, node, 'uses a pipeline chain (&& or ||)');
            if (node.childCount === 0 && ['??', '??=', '?.', '?['].includes(node.type)) problem(file, node, `uses ${node.type}`);
        }
    }
}

// Commands that would reach the error stream, the host or the disk, or run text as code.
const neverUsed = ['invoke-expression', 'iex', 'invoke-command', 'icm', 'start-process', 'add-type', 'new-pssession',
    'enter-pssession', 'write-error', 'write-warning', 'write-host', 'write-progress', 'write-verbose',
    'write-information', 'write-debug', 'out-host', 'read-host', 'invoke-webrequest', 'invoke-restmethod', 'iwr', 'irm'];
const changesThePC = ['set-content', 'add-content', 'out-file', 'new-item', 'remove-item', 'move-item', 'copy-item',
    'rename-item', 'set-item', 'set-itemproperty', 'new-itemproperty', 'remove-itemproperty', 'clear-item', 'clear-content',
    'set-service', 'stop-service', 'start-service', 'restart-service', 'stop-process', 'set-acl', 'export-clixml',
    'export-csv', 'tee-object', 'set-cimInstance', 'remove-ciminstance', 'new-ciminstance', 'del', 'rm', 'ri', 'mi', 'cpi',
    'ni', 'sc', 'ac'].map(lower);
const readOnlyCimMethods = ['getownersid', 'getconversionstatus', 'getencryptionmethod'];
const allowedPrograms = ['dsregcmd.exe', 'powercfg.exe'];
// The only call operators on a variable: a step's own script block and the runner's looked-up command.
const allowedInvocations = { 'Core.psm1': ['$Script'], 'DirectDiagnostics.ps1': ['$ovCommand'], 'RemediationEngine.psm1': ['$handler'] };

function checkSafety() {
    for (const file of allFiles) {
        const { root } = tree(file);
        const readOnly = diagnosticFiles.includes(file);
        for (const { node, name, invoked } of commands(root)) {
            const command = lower(name);
            if (neverUsed.includes(command)) problem(file, node, `runs ${name}`);
            if (readOnly && (changesThePC.includes(command) || /^(register|unregister|enable|disable|set|remove|new|clear|stop|start|restart|suspend|resume|update|install|uninstall)-/.test(command) && !/^new-(object|module|ov)/.test(command))) {
                problem(file, node, `a collector must not change the PC: ${name}`);
            }
            if (invoked && name.startsWith('$') && !(allowedInvocations[file] || []).includes(name)) problem(file, node, `calls ${name}: only fixed commands may run`);
            if (command === 'invoke-cimmethod') {
                const method = node.text.match(/-MethodName\s+'([^']+)'/i);
                if (!method) problem(file, node, 'Invoke-CimMethod without a literal method name');
                else if (readOnly && !readOnlyCimMethods.includes(lower(method[1]))) problem(file, node, `calls the CIM method ${method[1]}`);
            }
            if (command === 'invoke-ovprogram' && readOnly) {
                const line = node.parent ? node.parent.text : node.text;
                if (!allowedPrograms.some((program) => line.includes(program) || tree(file).text.includes(`'System32\\${program}'`))) problem(file, node, 'runs a program outside the fixed list');
                if (!/Invoke-OvProgram \$program '[^'$]*'/.test(node.text)) problem(file, node, 'a program runs with arguments that are not a fixed text');
            }
        }
        const creations = [...walk(root)].filter((node) => node.type === 'invokation_expression' && /^\[(System\.Management\.Automation\.)?ScriptBlock\]::Create\b/i.test(node.text));
        const allowed = file === 'DirectDiagnostics.ps1' || file === 'DirectRemediation.ps1' ? 1 : 0;
        if (creations.length > allowed) problem(file, creations[0], 'builds script blocks from text');
        if (/\$ExecutionContext\.InvokeCommand|\.InvokeScript\(|NewScriptBlock/i.test(tree(file).text)) problem(file, null, 'runs text as code');
        // Preferences first, so that no progress or warning record reaches the error stream.
        if (!/^\s*\$(global:)?ProgressPreference = 'SilentlyContinue'$/m.test(tree(file).text)) problem(file, null, 'does not silence progress records');
    }
}

function checkRunners() {
    for (const [file, marker] of Object.entries(runnerMarkers)) {
        if (!fs.existsSync(path.join(windowsDir, file))) continue;
        const { text, root } = tree(file);
        if (!text.includes('$requestBase64')) problem(file, null, 'does not read $requestBase64');
        const literals = [...walk(root)].filter((node) => (node.type === 'verbatim_string_characters' || node.type === 'expandable_string_literal' || node.type === 'verbatim_string_literal') && stringValue(node).includes(marker.trim()));
        const markerLiterals = literals.filter((node) => stringValue(node) === marker);
        if (markerLiterals.length !== 1 || literals.length !== 1) {
            problem(file, null, `names its marker ${literals.length} times, with the trailing blank ${markerLiterals.length} times; it must be exactly once`);
            continue;
        }
        const literal = markerLiterals[0];
        const blocked = ancestors(literal).find((node) => ['function_statement', 'foreach_statement', 'for_statement', 'while_statement', 'do_statement', 'try_statement', 'if_statement', 'switch_statement', 'trap_statement', 'script_block_expression'].includes(node.type));
        if (blocked) problem(file, literal, `prints its marker inside a ${blocked.type}: it must print it once, on every path`);
        const statement = ancestors(literal).find((node) => node.type === 'pipeline' && node.parent && node.parent.type === 'statement_list' && node.parent.parent && node.parent.parent.type === 'program');
        if (!statement || !/^\[Console\]::Out\.WriteLine\('OV_[A-Z]+ ' \+ \$\w+\)$/.test(statement.text)) problem(file, literal, 'the marker line is not one [Console]::Out.WriteLine of the marker and the result text');
        const variable = statement && statement.text.match(/\+ (\$\w+)\)$/);
        if (variable) {
            // Every value of the result text is compact JSON: built from literals without blanks
            // around separators, or from the compact writer.
            const assignments = [...walk(root)].filter((node) => node.type === 'assignment_expression' && node.text.startsWith(variable[1] + ' ='));
            if (assignments.length === 0) problem(file, statement, `${variable[1]} is never set`);
            for (const assignment of assignments) {
                const value = assignment.text.slice(variable[1].length + 2).trim();
                const compact = /^''$/.test(value) || (/^'\{"/.test(value) && !/'[^']*(": |", |, ")[^']*'/.test(value)) || /^ConvertTo-Ov\w*Json\b/.test(value) || /^\(ConvertTo-Ov\w*Json\b/.test(value);
                if (!compact) problem(file, assignment, `${variable[1]} is set to something that is not compact JSON`);
            }
        }
        for (const { node, name } of commands(root)) {
            if (lower(name) === 'convertto-json' && !/-Compress\b/i.test(node.text)) problem(file, node, 'ConvertTo-Json without -Compress');
            if (['write-output', 'echo', 'write', 'out-default'].includes(lower(name))) problem(file, node, `writes output with ${name}: the marker line is the only output`);
        }
    }
}

// What the console lays out, read from the layout code.
function layoutCatalogue() {
    const code = fs.readFileSync(path.join(sourceRoot, 'collect', 'windows', 'WindowsDiagnosticLayout.cpp'), 'utf8');
    const catalogue = {};
    for (const match of code.matchAll(/catalogue\.insert\(P::(\w+), \{([\s\S]*?)\}\);/g)) {
        catalogue[match[1]] = [...match[2].matchAll(/g\("([^"]*)", "([^"]*)", "([^"]*)"\)/g)].map((grid) => ({
            title: grid[1],
            paths: grid[2].split('|'),
            columns: grid[3].split('|').map((spec) => {
                const equals = spec.indexOf('=');
                return { title: equals < 0 ? spec : spec.slice(0, equals), keys: (equals < 0 ? spec : spec.slice(equals + 1)).split('/') };
            }),
        }));
    }
    const pairs = (name) => {
        const body = code.match(new RegExp(`${name}\\(\\)\\s*\\{[\\s\\S]*?return`))[0];
        return [...body.matchAll(/\{QStringLiteral\("([^"]*)"\), QStringLiteral\("([^"]*)"\)\}/g)].map((m) => ({ label: m[1], key: m[2] }));
    };
    const notes = [...code.match(/noteKeys\(\)\s*\{[\s\S]*?return/)[0].matchAll(/QStringLiteral\("([^"]*)"\)/g)].map((m) => m[1]);
    return { catalogue, deviceFields: pairs('deviceFields'), profileFields: pairs('profileFields'), notes };
}

// The modules the console sends for each page, and the section name it asks for.
function pageModules() {
    const read = fs.readFileSync(path.join(sourceRoot, 'collect', 'windows', 'DirectWinRMRead.cpp'), 'utf8');
    const pages = fs.readFileSync(path.join(sourceRoot, 'diagnostics', 'model', 'DiagnosticPage.cpp'), 'utf8');
    const sections = Object.fromEntries([...pages.matchAll(/\{u"(\w+)", u"[^"]*", u"[^"]*", u"(\w+)",/g)].map((m) => [m[1], m[2]]));
    const modules = {};
    for (const match of read.matchAll(/case DiagnosticPage::(\w+): return QStringLiteral\("(\w+)"\);/g)) {
        modules[match[1]] = { section: sections[match[1]], files: ['Core.psm1', `${match[2]}Collector.psm1`] };
    }
    const extra = read.match(/page == DiagnosticPage::(\w+)\)\s*modules\.append\(collectorModule\(QStringLiteral\("(\w+)"\)\)\)/);
    if (extra) modules[extra[1]].files.push(`${extra[2]}Collector.psm1`);
    return modules;
}

function runnerTable() {
    const { text } = tree('DirectDiagnostics.ps1');
    const table = text.match(/\$ovCollectors = @\{([\s\S]*?)\n\}/);
    return table ? Object.fromEntries([...table[1].matchAll(/'(\w+)'\s*=\s*'([\w-]+)'/g)].map((m) => [m[1], m[2]])) : {};
}

function hashKeys(hash) {
    const entries = new Map();
    for (const node of walk(hash)) {
        if (node.type !== 'hash_entry') continue;
        // Only the entries of this literal, not of literals nested in its values.
        const owner = ancestors(node).find((a) => a.type === 'hash_literal_expression');
        if (owner && owner.id !== hash.id) continue;
        const key = node.children[0];
        entries.set(lower(stringValue(key)), node.children.find((child) => child.type === 'pipeline') || null);
    }
    return entries;
}

function allHashKeys(file) {
    const keys = new Set();
    for (const node of walk(tree(file).root)) {
        if (node.type === 'hash_entry') keys.add(lower(stringValue(node.children[0])));
    }
    return keys;
}

// The members of the object a page's collector emits: the literal its function hands to New-OvResult.
function rootMembers(file, functionName) {
    const fn = walk(tree(file).root).find((node) => node.type === 'function_statement' && node.children.some((child) => child.type === 'function_name' && child.text === functionName));
    const result = fn && walk(fn).find((node) => node.type === 'command' && /^New-OvResult \$(\w+)$/.test(node.text));
    if (!result) return null;
    const members = rootLiteralKeys(file, functionName, result.text.match(/\$(\w+)$/)[0]);
    return members.size ? members : null;
}

function nestedMembers(value) {
    if (!value) return null;
    const hash = [...walk(value)].find((node) => node.type === 'hash_literal_expression');
    return hash ? hashKeys(hash) : null;
}

function checkContract() {
    const { catalogue, deviceFields, profileFields, notes } = layoutCatalogue();
    const modules = pageModules();
    const functions = runnerTable();
    if (Object.keys(catalogue).length !== 12 || Object.keys(modules).length !== 12) problem('layout', null, 'could not read the twelve pages of the layout and the module table');
    const notesSeen = new Set();
    const report = [];
    for (const [page, { section, files }] of Object.entries(modules)) {
        const pageFile = files[1];
        const functionName = functions[section];
        if (!functionName) { problem('DirectDiagnostics.ps1', null, `has no collector for the section ${section}`); continue; }
        const missing = files.filter((file) => !fs.existsSync(path.join(windowsDir, file)));
        missing.forEach((file) => problem(file, null, `is missing (${page} page)`));
        if (missing.length) continue;
        if (!commands(tree(pageFile).root).length || !tree(pageFile).text.includes(`function ${functionName} {`)) {
            problem(pageFile, null, `does not define ${functionName}`);
            continue;
        }
        // The runner calls every collector with these two parameters.
        if (!new RegExp(`function ${functionName} \\{\\s*param\\(\\[int\\]\\$Hours\\b[^)]*\\$Parameters\\b`).test(tree(pageFile).text)) {
            problem(pageFile, null, `${functionName} does not take -Hours and -Parameters`);
        }
        const members = rootMembers(pageFile, functionName);
        if (!members) { problem(pageFile, null, `${functionName} does not hand one [ordered] literal to New-OvResult`); continue; }
        const rowKeys = new Set(files.flatMap((file) => [...allHashKeys(file)]));
        const line = [`${page} (${section}, ${files.slice(1).join(' + ')}): members ${[...members.keys()].join(', ')}`];
        for (const grid of catalogue[page] || []) {
            const path = grid.paths.find((candidate) => {
                const parts = candidate.split('.').map(lower);
                let level = members;
                for (let i = 0; i < parts.length; i++) {
                    if (!level || !level.has(parts[i])) return false;
                    if (i < parts.length - 1) level = nestedMembers(level.get(parts[i]));
                }
                return true;
            });
            if (!path) { problem(pageFile, null, `emits none of ${grid.paths.join(', ')} for the grid "${grid.title}"`); continue; }
            const missing = grid.columns.filter((column) => !column.keys.some((key) => rowKeys.has(lower(key.split('.').pop()))));
            for (const column of missing) problem(pageFile, null, `rows of "${grid.title}" carry none of ${column.keys.join(', ')} for the column "${column.title}"`);
            line.push(`  "${grid.title}" <- ${path}: ${grid.columns.map((column) => column.keys.find((key) => rowKeys.has(lower(key)))).join(', ')}`);
        }
        if (page === 'dashboard') {
            for (const field of deviceFields) {
                const keys = field.key === 'UptimeDisplay' ? ['uptimedisplay', 'uptime'] : [lower(field.key)];
                if (!keys.some((key) => members.has(key))) problem(pageFile, null, `emits no ${field.key} for the device field "${field.label}"`);
            }
            line.push(`  Device <- ${deviceFields.map((field) => field.key).join(', ')}, Uptime`);
        }
        if (page === 'profiles') {
            for (const field of profileFields) if (!members.has(lower(field.key))) problem(pageFile, null, `emits no ${field.key} for "${field.label}"`);
            line.push(`  Profile Summary <- ${profileFields.map((field) => field.key).join(', ')}`);
        }
        if (!members.has('findings')) problem(pageFile, null, 'emits no Findings');
        if (!members.has('collectionstatus')) problem(pageFile, null, 'emits no CollectionStatus');
        for (const key of ['severity', 'category', 'finding', 'evidence']) if (!rowKeys.has(key)) problem(pageFile, null, `findings carry no ${key}`);
        const pageNotes = notes.filter((note) => members.has(lower(note)));
        pageNotes.forEach((note) => notesSeen.add(note));
        line.push(`  Collection Notes <- ${pageNotes.join(', ')}; Findings`);
        report.push(line.join('\n'));
    }
    for (const note of notes) if (!notesSeen.has(note)) problem('collectors', null, `no collector emits the note ${note}`);
    console.log(report.join('\n'));
}

// The catalog the console shows and the engine that runs it must name the same actions.
function checkRemediation() {
    const catalogFile = path.join(windowsDir, 'RemediationCatalog.json');
    let catalog = [];
    try {
        catalog = JSON.parse(fs.readFileSync(catalogFile, 'utf8'));
    } catch (error) {
        problem('RemediationCatalog.json', null, `is not JSON: ${error.message}`);
        return;
    }
    if (!Array.isArray(catalog)) { problem('RemediationCatalog.json', null, 'is not an array'); return; }
    const fields = ['id', 'name', 'category', 'risk', 'reboot', 'description'];
    const ids = [];
    catalog.forEach((entry, index) => {
        for (const field of fields) if (typeof entry?.[field] !== 'string' || entry[field].length === 0) problem('RemediationCatalog.json', null, `entry ${index} has no text ${field}`);
        ids.push(entry?.id);
    });
    if (new Set(ids).size !== ids.length) problem('RemediationCatalog.json', null, 'holds an id twice');
    const required = ['CleanUserTemp', 'CleanUserDownloads', 'CleanTeamsCache', 'CleanOfficeCache', 'ClearSccmOrphans', 'DeleteExpiredCertificates', 'FlushDns', 'GpUpdate'];
    for (const id of required) if (!ids.includes(id)) problem('RemediationCatalog.json', null, `lacks ${id}`);
    const engine = tree('RemediationEngine.psm1').text;
    const table = [...engine.matchAll(/\$script:OvActions\.Add\('(\w+)', @\{ Scope = '(User|Machine)'; Handler = '([\w-]+)' \}\)/g)];
    const known = table.map((m) => m[1]);
    for (const id of ids) if (!known.includes(id)) problem('RemediationEngine.psm1', null, `has no action ${id} of the catalog`);
    for (const id of known) if (!ids.includes(id)) problem('RemediationEngine.psm1', null, `runs ${id}, which the catalog does not offer`);
    for (const m of table) if (!engine.includes(`function ${m[3]} {`)) problem('RemediationEngine.psm1', null, `names the missing handler ${m[3]}`);
    const members = rootLiteralKeys('RemediationEngine.psm1', 'Invoke-OvRemediation', '$result');
    for (const key of ['action', 'mode', 'identity', 'elevated', 'scope', 'output', 'details', 'itemcount', 'warnings', 'exitcode']) if (!members.has(key)) problem('RemediationEngine.psm1', null, `results carry no ${key}`);
    if (!/\$result\['error'\]/.test(engine)) problem('RemediationEngine.psm1', null, 'never reports error');
    console.log(`catalog and engine: ${known.join(', ')}`);
}

function rootLiteralKeys(file, functionName, variable) {
    const fn = walk(tree(file).root).find((node) => node.type === 'function_statement' && node.children.some((child) => child.type === 'function_name' && child.text === functionName));
    const assignment = fn && walk(fn).find((node) => node.type === 'assignment_expression' && node.text.startsWith(`${variable} = [ordered]@{`));
    const hash = assignment && walk(assignment).find((node) => node.type === 'hash_literal_expression');
    return hash ? hashKeys(hash) : new Map();
}

// The task program changes the managed task only, and approves no other.
function checkTasks() {
    const file = 'DirectScheduledTasks.ps1';
    const { text, root } = tree(file);
    if (!text.includes("$ovTaskName = 'Orvane - Check Startup Disk Space'")) problem(file, null, 'does not name the managed task');
    if (!text.includes("$ovOperations = @('list', 'install', 'run', 'enable', 'disable', 'schedule')")) problem(file, null, 'does not validate the six operations');
    for (const { node, name } of commands(root)) {
        const command = lower(name);
        if (/^(start|stop|enable|disable|set|register|unregister)-scheduledtask$/.test(command) && !node.text.includes('-TaskPath $ovTaskPath -TaskName $ovTaskName')) problem(file, node, `${name} acts on another task than the managed one`);
        if (command === 'unregister-scheduledtask') problem(file, node, 'removes a task');
        if (command === 'new-ovtaskentry' && !/^New-OvTaskEntry \$managed \$true$|^New-OvTaskEntry \$task \$false$/.test(node.text)) problem(file, node, 'approves a task other than the managed one');
    }
}

const checks = { syntax: checkSyntax, safety: checkSafety, runners: checkRunners, contract: checkContract, remediation: checkRemediation, tasks: checkTasks };
if (!checks[check]) {
    console.error(`unknown check ${check}`);
    process.exit(2);
}
checks[check]();
if (problems.length) {
    console.error(problems.join('\n'));
    process.exit(1);
}
console.log(`${check}: ${check === 'runners' ? Object.keys(runnerMarkers).filter((file) => fs.existsSync(path.join(windowsDir, file))).length + ' runners' : allFiles.length + ' files'} pass`);
